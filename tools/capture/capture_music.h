// The show's music as a capture encodes it: the whole file read into memory first, then decoded
// to its end in one go, so the music's length does not depend on how fast the file arrives (a cold
// page cache, a network folder). Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class CaptureMusicOutcome {
    Decoded,
    Absent,  // no music file: the capture is silent
    Failed,  // the file is there but cannot be read or decoded to its end; error says why
};

struct CaptureMusic {
    std::vector<std::int16_t> pcm;  // 44.1 kHz interleaved stereo from `from_seconds` on
    double seconds = 0.0;           // the whole music's length
};

CaptureMusicOutcome decode_capture_music(const char* path, double from_seconds, CaptureMusic& music,
                                         std::string& error);
