// A small offline synthesizer for the default show's music: instruments that add one note at a
// time into a stereo mix with send buses, then a ping-pong delay, a reverb, side-chain ducking and
// a soft limiter at mixdown. Everything is rendered in memory on the calling thread; the same
// calls give the same samples (the noise comes from our own generator, never from the clock).
// Ownership: the caller owns the Mix; the instruments only add into it.
#pragma once

#include <cstdint>
#include <vector>

struct Mix {
    int rate = 44100;
    std::vector<float> left, right;           // dry, not ducked: drums, lead
    std::vector<float> ducked_left, ducked_right;  // pads and bass, pushed down under each kick
    std::vector<float> delay_send;            // mono into the ping-pong delay
    std::vector<float> reverb_send;           // mono into the reverb
    std::vector<float> duck;                  // side-chain envelope written by the kick, 0..1
};

// A mix of frames samples, silent.
Mix make_mix(int rate, std::int64_t frames);

// Where a note goes: level, stereo position (-1 left .. 1 right), and how much reaches the sends.
struct Voice {
    float gain = 1.0f;
    float pan = 0.0f;
    float delay = 0.0f;
    float reverb = 0.0f;
};

void add_kick(Mix& mix, std::int64_t start, float gain);
void add_snare(Mix& mix, std::int64_t start, float gain);
void add_clap(Mix& mix, std::int64_t start, float gain);
void add_hat(Mix& mix, std::int64_t start, float gain, bool open, float pan);
// A noise wash: a cymbal when it falls (rising = false), a riser sweeping up over length samples.
void add_noise_sweep(Mix& mix, std::int64_t start, std::int64_t length, bool rising, float gain);

// A synth voice: two detuned saws and a square an octave down, a resonant low-pass with its own
// envelope, and an amplitude envelope. Cutoffs are in Hz.
struct SynthPatch {
    float detune_cents = 7.0f;
    float sub = 0.0f;            // level of the square an octave down
    float attack = 0.005f;       // seconds
    float decay = 0.3f;          // seconds from peak to sustain
    float sustain = 0.7f;
    float release = 0.05f;
    float cutoff = 800.0f;       // resting cutoff
    float cutoff_env = 2000.0f;  // added at the note's start, decaying with filter_decay
    float filter_decay = 0.2f;
    float resonance = 0.3f;      // 0 .. 0.9
    float vibrato = 0.0f;        // semitones, fades in after a quarter second
    bool ducked = false;
};

// One note of midi pitch, held for length samples (the release follows).
void add_synth_note(Mix& mix, std::int64_t start, std::int64_t length, float midi,
                    const SynthPatch& patch, const Voice& voice);

// Applies the delay (delay_samples, feedback) and the reverb to the sends, the ducking to the
// ducked buses, sums and limits: interleaved 16-bit stereo, two values per frame.
std::vector<std::int16_t> mixdown(Mix& mix, std::int64_t delay_samples, float feedback,
                                  float master_gain);
