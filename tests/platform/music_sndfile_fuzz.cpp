// libFuzzer target for the libsndfile reader alone (WAV of every kind, AIFF, FLAC, Ogg Opus, from
// bytes in memory): any bytes must open or be refused with a reason, and an opened file must read
// as floating point and as 16 bits, mix down and seek without crashing, reading at most what was
// asked for, and every frame read must lie within the length the file tells.
#include "platform/music_sndfile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Memory {
    const std::uint8_t* data;
    std::int64_t size;
    std::int64_t at = 0;
};

std::size_t read(void* handle, void* buffer, std::size_t count) {
    auto& m = *static_cast<Memory*>(handle);
    const auto n = static_cast<std::size_t>(std::clamp<std::int64_t>(m.size - m.at, 0, static_cast<std::int64_t>(count)));
    if (n > 0) std::memcpy(buffer, m.data + m.at, n);
    m.at += static_cast<std::int64_t>(n);
    return n;
}

bool seek(void* handle, std::int64_t offset, int whence) {
    auto& m = *static_cast<Memory*>(handle);
    const std::int64_t base = whence == SEEK_CUR ? m.at : whence == SEEK_END ? m.size : 0;
    if (offset < -base || offset > m.size - base) return false;
    m.at = base + offset;
    return true;
}

std::int64_t tell(void* handle) { return static_cast<Memory*>(handle)->at; }
std::int64_t size(void* handle) { return static_cast<Memory*>(handle)->size; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t bytes) {
    Memory memory{data, static_cast<std::int64_t>(bytes)};
    std::string refusal;
    MusicSndfile* file = music_sndfile_open({&memory, read, seek, tell, size}, refusal);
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
