// The music's onset curves, the ground the tempo detection stands on: aubio's windowed FFT and its
// spectral flux on log-compressed magnitudes, a low-band flux for the kick and bass, a high-band
// one for snares and cymbals (the bar's rhythm tells its metre by them), a chroma per frame for
// chord changes, and the onsets picked from the flux with their times interpolated between
// frames. Of aubio's onset functions that read magnitudes only, the spectral flux and the
// Kullback-Leibler one did best under this detector on scripts/tempo-figures' songs (beat F 1.000
// each; modified Kullback-Leibler and spectral difference 0.978, high-frequency content 0.716,
// energy 0.645), and the flux met the most strong onsets on the real pieces. Pure functions over
// mono PCM samples, any thread.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

struct TempoOnset {
    double seconds = 0;   // into the music
    float strength = 0;   // the flux at the peak above its neighbourhood
};

struct TempoOnsetCurves {
    double frames_per_second = 0;      // the curves' rate (the samples' rate over the hop)
    double first_frame_seconds = 0;    // where frame 0's onsets lie in the music
    std::vector<float> flux;           // the whole spectrum's flux, per frame
    std::vector<float> low_flux;       // below 150 Hz: kick drum and bass
    std::vector<float> high_flux;      // above 3 kHz: snare, claps, cymbals
    std::vector<std::array<float, 12>> chroma;  // per frame, 80 Hz to 2 kHz folded on the twelve pitch classes
    std::vector<TempoOnset> onsets;    // the flux's peaks, in time order
};

// The curves of `count` mono samples at `rate_hz` (8 kHz to 192 kHz; empty curves otherwise).
TempoOnsetCurves tempo_onset_curves(const float* samples, std::size_t count, long rate_hz);

// The same, fed piece by piece, so that a long piece of music need not be held whole: begin,
// add the samples in order (any number at a time), finish (which frees the stream). The same
// samples give the same curves however they are cut.
struct TempoOnsetStream;
TempoOnsetStream* tempo_onsets_begin(long rate_hz);
void tempo_onsets_add(TempoOnsetStream& stream, const float* samples, std::size_t count);
TempoOnsetCurves tempo_onsets_finish(TempoOnsetStream* stream);

// The frame nearest to a time, and a frame's time.
double tempo_frame_of_seconds(const TempoOnsetCurves& curves, double seconds);
double tempo_seconds_of_frame(const TempoOnsetCurves& curves, double frame);
