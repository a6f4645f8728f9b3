// A MusicReader (platform/music_reader.h) over bytes in memory, for the fuzz targets that hand
// their input to a decoder straight.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/music_reader.h"

struct MemoryMusicBytes {
    const std::uint8_t* data;
    std::int64_t size;
    std::int64_t at = 0;
};

// The handle is the address of bytes, so the struct and its data must outlive the reader, and
// readers made from one struct share its position.
inline MusicReader memory_music_reader(MemoryMusicBytes& bytes) {
    const auto read = [](void* handle, void* buffer, std::size_t count) {
        auto& m = *static_cast<MemoryMusicBytes*>(handle);
        // Clamped to what is left: with size 10 and at 8, a request for 4 copies 2, and at the end
        // the result is 0.
        const auto n = static_cast<std::size_t>(std::clamp<std::int64_t>(m.size - m.at, 0, static_cast<std::int64_t>(count)));
        if (n > 0) std::memcpy(buffer, m.data + m.at, n);
        m.at += static_cast<std::int64_t>(n);
        return n;
    };
    const auto seek = [](void* handle, std::int64_t offset, int whence) {
        auto& m = *static_cast<MemoryMusicBytes*>(handle);
        const std::int64_t base = whence == SEEK_CUR ? m.at : whence == SEEK_END ? m.size : 0;
        // Checked before adding, so a huge offset cannot overflow: with size 10, SEEK_END and -3
        // give 7, while -11 or 1 is refused and the position stays.
        if (offset < -base || offset > m.size - base) return false;
        m.at = base + offset;
        return true;
    };
    const auto tell = [](void* handle) { return static_cast<MemoryMusicBytes*>(handle)->at; };
    const auto size = [](void* handle) { return static_cast<MemoryMusicBytes*>(handle)->size; };
    return {&bytes, read, seek, tell, size};
}
