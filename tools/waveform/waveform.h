// The music's waveform for drawing under a time axis: the lowest and highest sample of each pixel
// column over a window of seconds. Decoded frames are folded once into a summary of small blocks
// (the peaks of every few frames), from which any window at any zoom is read quickly; with a
// block of one frame the peaks are exact. The rehearsal's panel and the track plot draw it.
//
// Pure functions over plain records. Folding a whole piece of music takes a while, so callers
// that draw in real time do it on a worker thread and hand the finished Waveform over; reading
// peaks from a finished one is cheap and allocates only the result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct WaveformPeak {
    float low = 0;   // -1 to 1, the lowest sample of either channel
    float high = 0;  // the highest
};

struct Waveform {
    long rate_hz = 44100;             // frames a second
    std::int32_t frames_per_block = 16;
    std::int64_t frames = 0;          // folded so far
    std::vector<WaveformPeak> blocks;  // one a block of frames, the last one possibly partial
};

// Folds interleaved 16-bit stereo frames onto the end of the waveform.
void waveform_add_frames(Waveform& waveform, const std::int16_t* stereo, std::size_t frame_count);

// The peaks of `columns` equal stretches of [from, to) seconds of the music. A stretch narrower
// than a frame (or a block) shows the one it starts in; stretches outside the music are {0, 0}.
// Empty when columns is not above 0 or the window is empty.
std::vector<WaveformPeak> waveform_peaks(const Waveform& waveform, double from_seconds, double to_seconds, int columns);

// Decodes a music file (MP3, WAV or Ogg Vorbis) whole into a waveform (at 44.1 kHz, 16 frames a block), at most
// `max_seconds` of it. false with error set ("cannot decode ...") when it holds no music.
bool waveform_of_music_file(const char* path, double max_seconds, Waveform& waveform, std::string& error);
