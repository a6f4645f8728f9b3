// libFuzzer target for the libsndfile reader alone (WAV of every kind, AIFF, FLAC, Ogg Opus, from
// bytes in memory): any bytes must open or be refused with a reason, and an opened file must read
// as floating point and as 16 bits, mix down and seek without crashing, reading at most what was
// asked for, and every frame read must lie within the length the file tells.
#include "platform/music_sndfile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/support/memory_music_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t bytes) {
    MemoryMusicBytes memory{data, static_cast<std::int64_t>(bytes)};
    std::string refusal;
    MusicSndfile* file = music_sndfile_open(memory_music_reader(memory), refusal);
    if (!file) {
        if (refusal.empty()) std::abort();  // every refusal says why
        return 0;
    }
    const std::int64_t length = music_sndfile_length_frames(*file);
    if (length <= 0 || music_sndfile_rate_hz(*file) <= 0) std::abort();
    static float stereo[2 * 2048];
    static std::int16_t samples[2 * 2048];
    std::int64_t frames = 0;
    for (int i = 0; i < 64; ++i) {
        const long got = i % 2 ? music_sndfile_read(*file, stereo, 2048) : music_sndfile_read_16(*file, samples, 2048);
        if (got > 2048) std::abort();
        if (got <= 0) break;
        frames += got;
    }
    if (frames > length) std::abort();
    for (const std::int64_t to : {length / 2, std::int64_t{0}, length - 1}) {
        if (music_sndfile_seek(*file, to) && music_sndfile_read_16(*file, samples, 2048) > 2048) std::abort();
    }
    music_sndfile_close(file);
    return 0;
}
