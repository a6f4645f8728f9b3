// How the music source's decoders (music_vorbis.h, music_sndfile.h) reach the bytes of their file,
// which the music source holds in memory: reads at a position that seeks move, and the file's size.
#pragma once

#include <cstddef>
#include <cstdint>

struct MusicReader {
    void* handle = nullptr;
    std::size_t (*read)(void* handle, void* buffer, std::size_t count) = nullptr;
    bool (*seek)(void* handle, std::int64_t offset, int whence) = nullptr;  // SEEK_SET, SEEK_CUR, SEEK_END
    std::int64_t (*tell)(void* handle) = nullptr;
    std::int64_t (*size)(void* handle) = nullptr;
};
