// The WAV reader of the music source: a RIFF WAVE file's format and where its samples lie, and its
// frames as floating-point stereo. PCM only: 8-bit (unsigned), 16-, 24- and 32-bit integer, 32- and
// 64-bit floating point, one or two channels, at any rate, in a plain or an extensible format
// chunk; anything else (compressed WAVs, more channels) is refused.
//
// Threads: any; no state. Nothing here allocates or reads a file: the caller hands it bytes.
#pragma once

#include <cstddef>
#include <cstdint>

struct WavFormat {
    int channels = 0;             // 1 or 2
    long rate_hz = 0;
    int bits = 0;                 // of each sample as stored: 8, 16, 24, 32 or 64
    bool floating = false;        // IEEE floating point (32 or 64 bits), else integer
    std::size_t frame_bytes = 0;  // one frame of every channel
    std::size_t data_offset = 0;  // the first sample's byte in the file
    std::uint64_t frames = 0;     // as many as the data chunk holds by its header
};

enum class WavHeader {
    read,       // the format and the data chunk's place are known
    need_more,  // the header goes on past `size`: call again with more of the file
    refused,    // not a WAV the show plays
};

// Reads the header from the file's first `size` bytes. A data chunk whose size is 0 or
// 0xFFFFFFFF (written by a recorder that never came back to fill it in) is taken to reach the
// end of the file: its frames are then as many as `file_size` holds.
WavHeader wav_read_header(const std::uint8_t* bytes, std::size_t size, std::uint64_t file_size, WavFormat& format);

// Converts `count` frames stored at `frames` into interleaved stereo in [-1, 1] (mono on both
// channels).
void wav_convert_frames(const WavFormat& format, const std::uint8_t* frames, std::size_t count, float* stereo);
