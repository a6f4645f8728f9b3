/*
 * Reduces 16-bit stereo music to the lowest and highest sample of each block of frames, and turns
 * those blocks into one peak for each column of a picture. The file reader decodes in chunks and
 * feeds them to waveform_add_frames, which uses the running frame count to carry a part-filled
 * block over to the next call. waveform_peaks then needs only the blocks, not the samples.
 */
#include "tools/waveform/waveform.h"

#include <algorithm>
#include <cmath>

#include "platform/music_source.h"

void waveform_add_frames(Waveform& waveform, const std::int16_t* stereo, std::size_t frame_count) {
    // At least 1, so that the remainder below never divides by zero. frames_per_block must stay
    // the same once frames have been added, since blocks are found by dividing by it.
    const std::int32_t per_block = std::max<std::int32_t>(waveform.frames_per_block, 1);
    for (std::size_t i = 0; i < frame_count; ++i) {
        // Left and right alternate in the input; dividing by 32768 maps -32768 to -1 and 32767 to
        // just under 1.
        const float left = stereo[2 * i] / 32768.0f, right = stereo[2 * i + 1] / 32768.0f;
        const WaveformPeak frame{std::min(left, right), std::max(left, right)};
        if (waveform.frames % per_block == 0) {
            waveform.blocks.push_back(frame);
        } else {
            WaveformPeak& block = waveform.blocks.back();
            block.low = std::min(block.low, frame.low);
            block.high = std::max(block.high, frame.high);
        }
        ++waveform.frames;
    }
}

std::vector<WaveformPeak> waveform_peaks(const Waveform& waveform, double from_seconds, double to_seconds, int columns) {
    // Written as a negated comparison so that a NaN bound is refused too.
    if (columns <= 0 || !(to_seconds > from_seconds) || waveform.rate_hz <= 0) return {};
    std::vector<WaveformPeak> peaks(static_cast<std::size_t>(columns));
    const std::int64_t per_block = std::max<std::int32_t>(waveform.frames_per_block, 1);
    const double column_seconds = (to_seconds - from_seconds) / columns;
    const auto frame_at = [&](double seconds) {
        // Clamped well inside 64 bits before converting: a window may lie far from the music. A
        // boundary a rounding error short of a frame is on it.
        const double frame = std::floor(std::clamp(seconds * static_cast<double>(waveform.rate_hz) + 1e-6, -1.0,
                                                   static_cast<double>(waveform.frames) + 1));
        return static_cast<std::int64_t>(frame);
    };
    for (int c = 0; c < columns; ++c) {
        const std::int64_t first = frame_at(from_seconds + c * column_seconds);
        // At least one frame a column, so that zooming in beyond one column a frame leaves no
        // gaps: neighbouring columns then show the same frame.
        const std::int64_t end = std::max(frame_at(from_seconds + (c + 1) * column_seconds), first + 1);
        const std::int64_t from_frame = std::max<std::int64_t>(first, 0);
        const std::int64_t to_frame = std::min(end, waveform.frames);
        // A column wholly before or after the music keeps its default peak.
        if (from_frame >= to_frame) continue;
        // Starts inside out, so the first block replaces both ends.
        WaveformPeak peak{1, -1};
        // Blocks are taken whole, so a column may include peaks from just outside its time.
        // to_frame is exclusive: with 256 frames a block, frames 256 to 511 touch block 1 alone.
        for (std::int64_t b = from_frame / per_block; b <= (to_frame - 1) / per_block; ++b) {
            const WaveformPeak& block = waveform.blocks[static_cast<std::size_t>(b)];
            peak.low = std::min(peak.low, block.low);
            peak.high = std::max(peak.high, block.high);
        }
        peaks[static_cast<std::size_t>(c)] = peak;
    }
    return peaks;
}

bool waveform_of_music_file(const char* path, double max_seconds, Waveform& waveform, std::string& error) {
    waveform = Waveform{};
    MusicSource* source = music_source_open(path, waveform.rate_hz);
    if (!source) {
        error = std::string("cannot decode '") + path + "': it is missing, unreadable or holds no music the show plays (MP3, WAV, Ogg Vorbis)";
        return false;
    }
    music_source_finish_loading(*source);
    const auto most = static_cast<std::int64_t>(std::max(max_seconds, 0.0) * static_cast<double>(waveform.rate_hz));
    std::vector<std::int16_t> chunk(2 * 8192);
    while (waveform.frames < most && !music_source_ended(*source)) {
        // The last request is cut short so that the frame count never passes the limit.
        const auto wanted = static_cast<std::int32_t>(std::min<std::int64_t>(8192, most - waveform.frames));
        const std::int32_t got = music_source_render(*source, chunk.data(), wanted);
        waveform_add_frames(waveform, chunk.data(), static_cast<std::size_t>(got));
        if (got < wanted) break;
    }
    music_source_close(source);
    return true;
}
