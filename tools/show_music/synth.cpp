/*
 * Synthesises drums, noise sweeps and pitched notes sample by sample and sums them into the float
 * buses of a Mix, which mixdown turns into interleaved 16-bit stereo. make_mix comes first and
 * fixes the length; the add functions then write through Writer, which spreads a mono sample over
 * the dry or ducked pair and the two effect sends. Kicks also record an envelope in mix.duck, with
 * which mixdown lowers the ducked pair. Since voices are summed, they can be added in any order
 * before mixdown, up to float rounding.
 */
#include "tools/show_music/synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;

// xorshift32: cheap, and seeded per note from its start so that the order in which notes are
// added never changes their noise.
struct Noise {
    std::uint32_t state;
    // The low bit is forced on because a zero state would stay zero for good: a note at frame 0
    // starts from state 1.
    explicit Noise(std::int64_t seed) : state(static_cast<std::uint32_t>(seed * 2654435761u) | 1u) {}
    float next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Scales the 32-bit state to -1..1; 2147483648 gives 0.
        return static_cast<float>(state) * (2.0f / 4294967296.0f) - 1.0f;
    }
};

// Topology-preserving state-variable filter: stable under fast cutoff changes, which the filter
// envelopes need.
struct Svf {
    // ic1 and ic2 carry the filter's memory from sample to sample. set changes just the
    // coefficients, so it can be called mid-note. Until its first call, low and band stay silent.
    float ic1 = 0, ic2 = 0;
    float a1 = 0, a2 = 0, a3 = 0, k = 2;
    float low = 0, band = 0, high = 0;
    void set(float cutoff, float resonance, int rate) {
        // tan grows without bound as the cutoff nears half the sample rate, so it is held below
        // that: at 44100 Hz the limit is 19845 Hz.
        cutoff = std::clamp(cutoff, 20.0f, 0.45f * static_cast<float>(rate));
        const float g = std::tan(std::numbers::pi_v<float> * cutoff / static_cast<float>(rate));
        // k is the damping, from 2 at no resonance down to 0.1 at 0.95. At 0 the filter would ring
        // without end.
        k = 2.0f - 2.0f * std::clamp(resonance, 0.0f, 0.95f);
        a1 = 1.0f / (1.0f + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
    void tick(float v0) {
        const float v3 = v0 - ic2;
        const float v1 = a1 * ic1 + a2 * v3;
        const float v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2.0f * v1 - ic1;
        ic2 = 2.0f * v2 - ic2;
        low = v2;
        band = v1;
        high = v0 - k * v1 - v2;
    }
};

// Band-limited step correction, so that saws and squares do not alias audibly.
float poly_blep(float t, float dt) {
    // The correction covers one sample on either side of the phase wrap. At t = 0 it is -1, which
    // puts the saw's first sample at 0, halfway down its jump.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0f;
    }
    if (t > 1.0f - dt) {
        t = (t - 1.0f) / dt;
        return t * t + t + t + 1.0f;
    }
    return 0.0f;
}

float saw(float phase, float dt) { return 2.0f * phase - 1.0f - poly_blep(phase, dt); }

float square(float phase, float dt) {
    float v = phase < 0.5f ? 1.0f : -1.0f;
    v += poly_blep(phase, dt);
    // The square falls at half phase, so the phase is shifted to bring that edge to the wrap,
    // where poly_blep corrects. The sign is opposite to that of the rising edge.
    float shifted = phase + 0.5f;
    if (shifted >= 1.0f) shifted -= 1.0f;
    return v - poly_blep(shifted, dt);
}

// One subtraction suffices while dt is below 1, that is, for frequencies under the sample rate.
float advance(float phase, float dt) {
    phase += dt;
    return phase >= 1.0f ? phase - 1.0f : phase;
}

// Note 69 is 440 Hz and 12 steps double it, so 81 gives 880 Hz. Fractions of a note are allowed.
float midi_to_hz(float midi) { return 440.0f * std::exp2((midi - 69.0f) / 12.0f); }

// Per-sample exponential decay factor for a time constant in seconds.
float decay_factor(float seconds, int rate) {
    // Multiplying by this each sample leaves 1/e, about 0.37, after the given time.
    return std::exp(-1.0f / (seconds * static_cast<float>(rate)));
}

struct Writer {
    Mix& mix;
    bool ducked;
    float gain_left, gain_right, delay, reverb;
    Writer(Mix& m, const Voice& v, bool duck) : mix(m), ducked(duck), delay(v.delay), reverb(v.reverb) {
        // Constant-power panning, scaled so that the centre has unit gain: pan 0 gives 0.707 *
        // 1.414 = 1 on both sides, while hard left gives 1.414 and 0.
        const float angle = (std::clamp(v.pan, -1.0f, 1.0f) + 1.0f) * std::numbers::pi_v<float> / 4.0f;
        gain_left = v.gain * std::cos(angle) * std::numbers::sqrt2_v<float>;
        gain_right = v.gain * std::sin(angle) * std::numbers::sqrt2_v<float>;
    }
    // Adds one mono sample at frame i; false past the end of the mix.
    bool put(std::int64_t i, float s) {
        // Frames before the mix are skipped but reported as success, so a note that starts early
        // is still heard from frame 0 on.
        if (i < 0) return true;
        // Checks the left bus alone, relying on make_mix giving the buses one length.
        if (i >= static_cast<std::int64_t>(mix.left.size())) return false;
        const auto u = static_cast<std::size_t>(i);
        (ducked ? mix.ducked_left : mix.left)[u] += s * gain_left;
        (ducked ? mix.ducked_right : mix.right)[u] += s * gain_right;
        // The sends bypass the ducked pair, so echoes and reverb of a ducked voice are not lowered
        // by the kick. A centred voice sends its full gain, a hard-panned one 0.707 of it.
        mix.delay_send[u] += s * delay * (gain_left + gain_right) * 0.5f;
        mix.reverb_send[u] += s * reverb * (gain_left + gain_right) * 0.5f;
        return true;
    }
};

// Truncates: 0.009 s at 44100 Hz is 396 frames, not 397.
std::int64_t seconds_to_frames(float seconds, int rate) {
    return static_cast<std::int64_t>(seconds * static_cast<float>(rate));
}

}  // namespace

Mix make_mix(int rate, std::int64_t frames) {
    Mix mix;
    mix.rate = rate;
    // A negative length gives an empty mix, to which the add functions add nothing.
    const auto n = static_cast<std::size_t>(std::max<std::int64_t>(frames, 0));
    for (auto* buffer : {&mix.left, &mix.right, &mix.ducked_left, &mix.ducked_right, &mix.delay_send,
                         &mix.reverb_send, &mix.duck})
        buffer->assign(n, 0.0f);
    return mix;
}

// A sine whose pitch drops quickly, driven into tanh, with a 2 ms noise click on top. It is the
// one voice that writes mix.duck.
void add_kick(Mix& mix, std::int64_t start, float gain) {
    Writer out(mix, Voice{gain, 0.0f, 0.0f, 0.03f}, false);
    Noise noise(start);
    const std::int64_t length = seconds_to_frames(0.42f, mix.rate);
    const float pitch_fall = decay_factor(0.028f, mix.rate);
    const float amp_fall = decay_factor(0.15f, mix.rate);
    const float click_fall = decay_factor(0.002f, mix.rate);
    const float duck_fall = decay_factor(0.09f, mix.rate);
    float phase = 0, pitch = 1, amp = 1, click = 1, duck = 1;
    for (std::int64_t i = 0; i < length; ++i) {
        // Starts at 176 Hz and settles towards 46 Hz with a time constant of 28 ms.
        const float hz = 46.0f + 130.0f * pitch;
        phase = advance(phase, hz / static_cast<float>(mix.rate));
        const float attack = std::min(1.0f, static_cast<float>(i) / (0.001f * static_cast<float>(mix.rate)));
        // The body is still faintly sounding at 0.42 s; fading the last 400 frames keeps the cut
        // from clicking.
        const float fade = i > length - 400 ? static_cast<float>(length - i) / 400.0f : 1.0f;
        const float body = std::sin(two_pi * phase) * amp * attack * fade;
        const float s = std::tanh(1.7f * body) + noise.next() * click * 0.25f;
        // Must come before the write to mix.duck, since it is what stops the loop at the end of
        // the mix.
        if (!out.put(start + i, s)) break;
        if (start + i >= 0) {
            float& d = mix.duck[static_cast<std::size_t>(start + i)];
            // Takes the larger value instead of adding, so overlapping kicks never push the
            // envelope above 1. It holds at 1 for 20 ms before it falls.
            d = std::max(d, i < seconds_to_frames(0.02f, mix.rate) ? 1.0f : duck);
        }
        pitch *= pitch_fall;
        amp *= amp_fall;
        click *= click_fall;
        if (i >= seconds_to_frames(0.02f, mix.rate)) duck *= duck_fall;
    }
}

// A 190 Hz tone that dies quickly under longer noise, kept between about 1200 and 9000 Hz by two
// filters in series.
void add_snare(Mix& mix, std::int64_t start, float gain) {
    Writer out(mix, Voice{gain, 0.05f, 0.05f, 0.3f}, false);
    // The offset gives the snare other noise than a kick on the same frame; the drums below use
    // their own offsets.
    Noise noise(start + 17);
    Svf high_pass;
    high_pass.set(1200.0f, 0.1f, mix.rate);
    Svf low_pass;
    low_pass.set(9000.0f, 0.0f, mix.rate);
    const std::int64_t length = seconds_to_frames(0.35f, mix.rate);
    const float tone_fall = decay_factor(0.045f, mix.rate);
    const float noise_fall = decay_factor(0.11f, mix.rate);
    float phase = 0, tone = 1, hiss = 1;
    for (std::int64_t i = 0; i < length; ++i) {
        phase = advance(phase, 190.0f / static_cast<float>(mix.rate));
        high_pass.tick(noise.next());
        low_pass.tick(high_pass.high);
        const float s = 0.6f * std::sin(two_pi * phase) * tone + 0.7f * low_pass.low * hiss;
        if (!out.put(start + i, s)) break;
        tone *= tone_fall;
        hiss *= noise_fall;
    }
}

void add_clap(Mix& mix, std::int64_t start, float gain) {
    Writer out(mix, Voice{gain, -0.1f, 0.0f, 0.4f}, false);
    Noise noise(start + 31);
    Svf band;
    band.set(1150.0f, 0.55f, mix.rate);
    const std::int64_t length = seconds_to_frames(0.3f, mix.rate);
    const std::int64_t spacing = seconds_to_frames(0.009f, mix.rate);
    const float burst_tau = 0.004f * static_cast<float>(mix.rate);
    const float tail_fall = decay_factor(0.09f, mix.rate);
    float tail = 1;
    for (std::int64_t i = 0; i < length; ++i) {
        band.tick(noise.next());
        float env;
        // Three bursts 9 ms apart, each falling with a 4 ms time constant, then a tail that starts
        // again at full level and so sounds as a fourth hit. At 44100 Hz the tail begins at frame
        // 1188.
        if (i < 3 * spacing) {
            env = std::exp(-static_cast<float>(i % spacing) / burst_tau);
        } else {
            env = tail;
            tail *= tail_fall;
        }
        if (!out.put(start + i, 2.2f * band.band * env)) break;
    }
}

void add_hat(Mix& mix, std::int64_t start, float gain, bool open, float pan) {
    Writer out(mix, Voice{gain, pan, 0.0f, open ? 0.15f : 0.05f}, false);
    Noise noise(start + 53);
    Svf high_pass;
    high_pass.set(7500.0f, 0.2f, mix.rate);
    const float seconds = open ? 0.22f : 0.035f;
    // Five time constants bring the level below 1 percent before the cut: 1.1 s for an open hat,
    // 0.175 s for a closed one.
    const std::int64_t length = seconds_to_frames(seconds * 5.0f, mix.rate);
    const float fall = decay_factor(seconds, mix.rate);
    float amp = 1;
    for (std::int64_t i = 0; i < length; ++i) {
        high_pass.tick(noise.next());
        if (!out.put(start + i, high_pass.high * amp)) break;
        amp *= fall;
    }
}

// Rising, it is band-passed noise climbing from 300 towards 9000 Hz while its level grows with the
// square of the time. Falling, it is high-passed noise that decays over the given length.
void add_noise_sweep(Mix& mix, std::int64_t start, std::int64_t length, bool rising, float gain) {
    Writer out(mix, Voice{gain, 0.0f, rising ? 0.3f : 0.0f, 0.6f}, false);
    Noise noise(start + 97);
    Svf filter;
    const float fall = decay_factor(static_cast<float>(length) / static_cast<float>(mix.rate) / 5.0f, mix.rate);
    float amp = 1;
    for (std::int64_t i = 0; i < length; ++i) {
        const float x = static_cast<float>(i) / static_cast<float>(length);
        // Recomputes the coefficients every 32 samples to spare pow and tan. Frame 0 is included,
        // so the filter is set before its first tick.
        if (i % 32 == 0) {
            if (rising)
                filter.set(300.0f * std::pow(30.0f, x), 0.6f, mix.rate);
            else
                filter.set(4000.0f, 0.1f, mix.rate);
        }
        filter.tick(noise.next());
        const float s = rising ? filter.band * x * x * 1.5f : filter.high * amp;
        if (!out.put(start + i, s)) break;
        amp *= fall;
    }
}

// Two detuned saws and a square an octave lower pass through a low-pass whose cutoff follows its
// own decay, then through the level envelope. The release comes after length, so the note sounds
// for length + release frames.
void add_synth_note(Mix& mix, std::int64_t start, std::int64_t length, float midi,
                    const SynthPatch& patch, const Voice& voice) {
    Writer out(mix, voice, patch.ducked);
    const float rate = static_cast<float>(mix.rate);
    // At least one frame each, because the envelope divides by both.
    const std::int64_t attack = std::max<std::int64_t>(1, seconds_to_frames(patch.attack, mix.rate));
    const std::int64_t release = std::max<std::int64_t>(1, seconds_to_frames(patch.release, mix.rate));
    const float decay_fall = decay_factor(patch.decay, mix.rate);
    const float filter_fall = decay_factor(patch.filter_decay, mix.rate);
    const float detune = std::exp2(patch.detune_cents / 1200.0f);
    const float base_hz = midi_to_hz(midi);
    Svf filter;
    // The second saw starts off phase so that the pair does not begin as one doubled wave.
    float phase_a = 0, phase_b = 0.37f, phase_sub = 0;
    float decay = 1, filter_env = 1, level = 0;
    float dt_a = 0, dt_b = 0, dt_sub = 0;
    for (std::int64_t i = 0; i < length + release; ++i) {
        // Pitch and cutoff move slowly: update them every 32 samples, which keeps tan and exp2
        // out of the inner loop.
        if (i % 32 == 0) {
            const float t = static_cast<float>(i) / rate;
            float hz = base_hz;
            // Vibrato waits a quarter of a second, then deepens to its full depth, in semitones,
            // over the next half second: at t = 0.5 it is at half depth.
            if (patch.vibrato > 0.0f && t > 0.25f) {
                const float depth = patch.vibrato * std::min(1.0f, (t - 0.25f) * 2.0f);
                hz *= std::exp2(depth * std::sin(two_pi * 5.5f * t) / 12.0f);
            }
            dt_a = hz / rate;
            dt_b = hz * detune / rate;
            dt_sub = hz * 0.5f / rate;
            filter.set(patch.cutoff + patch.cutoff_env * filter_env, patch.resonance, mix.rate);
        }
        if (i < attack) {
            level = static_cast<float>(i) / static_cast<float>(attack);
        } else if (i < length) {
            // decay starts at 1, so this begins at full level, where the attack ended, and sinks
            // towards sustain.
            level = patch.sustain + (1.0f - patch.sustain) * decay;
            decay *= decay_fall;
        }
        float env = level;
        // The release scales the level reached, whatever it is, in a straight line towards zero,
        // so a note let go mid-decay does not jump.
        if (i >= length) env = level * static_cast<float>(length + release - i) / static_cast<float>(release);
        const float osc = 0.5f * (saw(phase_a, dt_a) + saw(phase_b, dt_b)) + patch.sub * square(phase_sub, dt_sub);
        filter.tick(osc);
        if (!out.put(start + i, filter.low * env)) break;
        phase_a = advance(phase_a, dt_a);
        phase_b = advance(phase_b, dt_b);
        phase_sub = advance(phase_sub, dt_sub);
        filter_env *= filter_fall;
    }
}

namespace {

// Freeverb's structure: parallel damped combs into series all-passes, one set per channel with
// the right channel's delays spread a little longer for width.
struct Reverb {
    struct Comb {
        std::vector<float> buffer;
        std::size_t index = 0;
        float store = 0;
    };
    struct AllPass {
        std::vector<float> buffer;
        std::size_t index = 0;
    };
    std::array<Comb, 8> combs;
    std::array<AllPass, 4> passes;
    // Lengths are in samples and do not follow the mix's rate: 1116 is about 25 ms at 44100 Hz.
    explicit Reverb(int spread) {
        constexpr std::array<int, 8> comb_lengths{1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
        constexpr std::array<int, 4> pass_lengths{556, 441, 341, 225};
        for (std::size_t i = 0; i < combs.size(); ++i)
            combs[i].buffer.assign(static_cast<std::size_t>(comb_lengths[i] + spread), 0.0f);
        for (std::size_t i = 0; i < passes.size(); ++i)
            passes[i].buffer.assign(static_cast<std::size_t>(pass_lengths[i] + spread), 0.0f);
    }
    float tick(float in) {
        constexpr float feedback = 0.86f, damp = 0.3f;
        float out = 0;
        for (Comb& c : combs) {
            const float y = c.buffer[c.index];
            // A low-pass inside the loop makes high frequencies die away faster than low ones. The
            // feedback of 0.86 has to stay below 1 for the tail to fade.
            c.store = y * (1.0f - damp) + c.store * damp;
            c.buffer[c.index] = in + c.store * feedback;
            if (++c.index == c.buffer.size()) c.index = 0;
            out += y;
        }
        for (AllPass& p : passes) {
            const float b = p.buffer[p.index];
            p.buffer[p.index] = out + b * 0.5f;
            out = b - out;
            if (++p.index == p.buffer.size()) p.index = 0;
        }
        return out;
    }
};

// Soft knee from 0.6 full scale towards a ceiling of -2 dBFS: transients round off instead of
// clipping. The MP3's coding error rides on the peaks (about +0.6 dB here) and between the
// samples, so the decoded music's true peak comes out near -1 dBFS.
constexpr float limit_knee = 0.6f;
constexpr float limit_ceiling = 0.794f;  // 10^(-2/20)

// Below the knee samples pass unchanged; above it tanh starts with slope 1, so there is no corner,
// and nears the ceiling: 1.0 comes out at about 0.788.
float limit(float x) {
    const float a = std::fabs(x);
    if (a <= limit_knee) return x;
    const float room = limit_ceiling - limit_knee;
    return std::copysign(limit_knee + room * std::tanh((a - limit_knee) / room), x);
}

std::int16_t to_pcm(float x) {
    return static_cast<std::int16_t>(std::lrint(std::clamp(limit(x), -1.0f, 1.0f) * 32767.0f));
}

}  // namespace

// Mixes the buses, echo and reverb down to as many frames as the mix has. Tails still sounding at
// the end are cut, so the length given to make_mix has to leave room for them.
std::vector<std::int16_t> mixdown(Mix& mix, std::int64_t delay_samples, float feedback, float master_gain) {
    const std::size_t n = mix.left.size();
    // At least 1, as the ring index below is taken modulo this length.
    const auto delay_length = static_cast<std::size_t>(std::max<std::int64_t>(delay_samples, 1));
    std::vector<float> echo_left(delay_length, 0.0f), echo_right(delay_length, 0.0f);
    float damp_left = 0, damp_right = 0;
    Reverb reverb_left(0), reverb_right(23);
    std::vector<std::int16_t> pcm(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        // Ping-pong: the send enters on the left, every repeat crosses over, darker each time.
        const std::size_t k = i % delay_length;
        // Read before this slot is overwritten below, so it holds what was written delay_length
        // frames ago.
        const float wet_left = echo_left[k], wet_right = echo_right[k];
        damp_left += 0.35f * (wet_right - damp_left);
        damp_right += 0.35f * (wet_left - damp_right);
        echo_left[k] = mix.delay_send[i] + feedback * damp_left;
        echo_right[k] = feedback * damp_right;

        // Echoes feed the reverb too. The factor 0.02 offsets the build-up in the combs: for a
        // steady input each gains 1 / (1 - 0.86), about 7.1, so the eight together reach about 57.
        const float reverb_in = (mix.reverb_send[i] + 0.3f * (wet_left + wet_right)) * 0.02f;
        const float room_left = reverb_left.tick(reverb_in);
        const float room_right = reverb_right.tick(reverb_in);

        // At the height of a kick the ducked pair drops to 0.35 of its level.
        const float duck_gain = 1.0f - 0.65f * mix.duck[i];
        const float out_left = mix.left[i] + mix.ducked_left[i] * duck_gain + 0.6f * wet_left + room_left;
        const float out_right = mix.right[i] + mix.ducked_right[i] * duck_gain + 0.6f * wet_right + room_right;
        // The gain is applied before the limiter, so raising it pushes more of the music into the
        // soft knee.
        pcm[2 * i] = to_pcm(out_left * master_gain);
        pcm[2 * i + 1] = to_pcm(out_right * master_gain);
    }
    return pcm;
}
