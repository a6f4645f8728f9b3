// The music source's rate conversion for the formats that do not bring their own (Ogg Vorbis,
// libsndfile's): floating-point stereo frames at the file's rate to 16-bit stereo at the device's,
// by a Kaiser-windowed sinc filter (flat within 0.01 dB to 20 kHz at 44.1 kHz, aliases 100 dB
// down; tests/platform/music_resampler_figures.cpp measures it beside sox's). Every output frame
// is a function of the input frames around its place alone, so decoding from any frame (a seek)
// gives the very samples a straight decode does. (libsoxr is as clean, but its output depends on
// where it started, which a seek cannot repeat.) At equal rates the music source does not
// resample at all.
//
// Threads: any; a resampler is read-only once made. Making one allocates its filter table;
// converting allocates nothing.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// A sample in [-1, 1] as 16 bits, rounded to the nearest, clipped (the one conversion every
// decoder's floating-point frames take).
inline std::int16_t music_sample_16(double v) {
    return static_cast<std::int16_t>(std::lrint(std::clamp(v * 32768.0, -32768.0, 32767.0)));
}

// Up to `frames` stereo frames from a decoder's floating-point reading (`read`, as
// music_vorbis_read: how many, 0 at the end, -1 on an error), a piece at a time, rounded to 16 bits.
template <class Read>
long music_read_16_from_float(Read read, std::int16_t* stereo, long frames) {
    constexpr long piece_frames = 1024;
    float piece[2 * piece_frames];
    long done = 0;
    while (done < frames) {
        const long got = read(piece, std::min(frames - done, piece_frames));
        if (got < 0 && done == 0) return -1;
        if (got <= 0) break;
        for (long i = 0; i < 2 * got; ++i) stereo[2 * done + i] = music_sample_16(piece[i]);
        done += got;
    }
    return done;
}

constexpr int music_resampler_max_taps = 1024;  // from 352.8 kHz down to 44.1 kHz

struct MusicResampler {
    long in_rate_hz = 0;
    long out_rate_hz = 0;
    int taps = 1;       // input frames each output frame is made of
    int lead = 0;       // of them, how many come before the output frame's place
    int phases = 1;     // filter rows, one for each place between two input frames
    std::vector<float> kernel;  // phases rows of taps weights
};

// false when a rate is not positive.
bool music_resampler_make(MusicResampler& resampler, long in_rate_hz, long out_rate_hz);

// The first of the taps input frames that output frame `frame` is made of (may be negative: the
// frames before the music are silence).
std::int64_t music_resampler_first_input(const MusicResampler& resampler, std::int64_t frame);

// How many output frames `input_frames` make: the output lasts as long as the input.
std::int64_t music_resampler_output_frames(const MusicResampler& resampler, std::int64_t input_frames);

// Output frame `frame` from its taps input frames (interleaved stereo, the first being
// music_resampler_first_input), as 16-bit stereo, clipped; or unrounded (for measuring the filter).
void music_resampler_frame(const MusicResampler& resampler, std::int64_t frame, const float* input, std::int16_t* out);
void music_resampler_frame_exact(const MusicResampler& resampler, std::int64_t frame, const float* input, double* out);
