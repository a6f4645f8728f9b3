/*
 * Pulls fixed blocks from a source, gathers the frames it counts as music and checks that the rest
 * of each block is zero.
 */
#include "tests/support/music_render.h"

#include <cstdlib>

#include "platform/music_source.h"

RenderedMusic render_music(MusicSource& source, std::int64_t max_frames) {
    RenderedMusic out;
    std::vector<std::int16_t> block(1024 * 2);
    // Whole blocks only: a max_frames of 1500 asks for 2048.
    for (std::int64_t done = 0; done < max_frames; done += 1024) {
        const std::int32_t music = music_source_render(source, block.data(), 1024);
        if (out.ended && music > 0) out.silent_after_end = false;
        out.samples.insert(out.samples.end(), block.begin(), block.begin() + music * 2);
        // With 1000 music frames, samples 2000 to 2047 must be zero, even before the source
        // reports its end.
        for (std::size_t i = static_cast<std::size_t>(music) * 2; i < block.size(); ++i)
            if (block[i] != 0) out.silent_after_end = false;
        if (music < 1024) out.ended = music_source_ended(source);
    }
    return out;
}

int first_loud_frame(const std::vector<std::int16_t>& stereo, int threshold) {
    for (std::size_t i = 0; i < stereo.size(); i += 2)
        if (std::abs(stereo[i]) > threshold) return static_cast<int>(i / 2);
    return -1;
}
