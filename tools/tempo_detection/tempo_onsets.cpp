#include "tools/tempo_detection/tempo_onsets.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace {

// A window of about 23 ms and a hop of about 5.8 ms at 44.1 kHz, scaled with the rate.
constexpr double window_seconds = 1024.0 / 44100;
constexpr double hop_seconds = 256.0 / 44100;
// log(1 + lambda * |X|) before the flux, as in Böck, Krebs and Schedl (2012), "Evaluating the
// online capabilities of onset detection methods": soft and loud onsets weigh alike.
constexpr float compression = 10.0f;
// The flux of a frame peaks when the onset lies this far (in windows) before the frame's end
// (measured on drums, piano, bass and strings rendered from MIDI, and on our own synthesizer:
// a little past the window's middle).
constexpr double peak_latency_windows = 0.55;

std::uint32_t power_of_two_near(double samples) {
    std::uint32_t n = 64;
    while (n * 1.5 < samples) n *= 2;
    return n;
}

}  // namespace

double tempo_frame_of_seconds(const TempoOnsetCurves& curves, double seconds) {
    return (seconds - curves.first_frame_seconds) * curves.frames_per_second;
}

double tempo_seconds_of_frame(const TempoOnsetCurves& curves, double frame) {
    return curves.first_frame_seconds + frame / curves.frames_per_second;
}

struct TempoOnsetStream {
    TempoOnsetCurves curves;
    std::uint32_t window = 0, hop = 0, bins = 0, low_bins = 0, high_from = 0;  // the high band from 3 kHz
    // aubio's phase vocoder without the phases, which the flux does not read and which cost
    // more than the rest (an arctangent a bin): its Hann window, its FFT, the magnitudes only.
    aubio_fft_t* fft = nullptr;
    fvec_t* shape = nullptr;
    aubio_specdesc_t* flux = nullptr;
    fvec_t* in = nullptr;
    fvec_t* complex = nullptr;
    cvec_t* spectrum = nullptr;
    fvec_t* out = nullptr;
    std::vector<int> pitch_class;     // which pitch class each bin feeds (-1: none)
    std::vector<float> previous_low;  // the low band's magnitudes in the frame before
    std::vector<float> previous_high;  // the high band's
    std::vector<float> pending;       // the window's samples so far: the last window - hop, then the new ones
    bool broken = false;

    ~TempoOnsetStream() {
        if (fft) del_aubio_fft(fft);
        if (shape) del_fvec(shape);
        if (flux) del_aubio_specdesc(flux);
        if (in) del_fvec(in);
        if (complex) del_fvec(complex);
        if (spectrum) del_cvec(spectrum);
        if (out) del_fvec(out);
    }
};

namespace {

// The flux's peaks as the onsets.
void pick_onsets(TempoOnsetCurves& curves);

// One frame from the first `window` pending samples.
void add_frame(TempoOnsetStream& stream) {
    TempoOnsetCurves& curves = stream.curves;
    for (std::uint32_t i = 0; i < stream.window; ++i) stream.in->data[i] = stream.pending[i] * stream.shape->data[i];
    aubio_fft_do_complex(stream.fft, stream.in, stream.complex);
    aubio_fft_get_norm(stream.complex, stream.spectrum);
    cvec_logmag(stream.spectrum, compression);
    aubio_specdesc_do(stream.flux, stream.spectrum, stream.out);
    curves.flux.push_back(stream.out->data[0]);
    float low = 0;
    for (std::uint32_t b = 0; b < stream.low_bins; ++b) {
        low += std::max(0.0f, stream.spectrum->norm[b] - stream.previous_low[b]);
        stream.previous_low[b] = stream.spectrum->norm[b];
    }
    curves.low_flux.push_back(low);
    float high = 0;
    for (std::uint32_t b = stream.high_from; b < stream.bins; ++b) {
        high += std::max(0.0f, stream.spectrum->norm[b] - stream.previous_high[b - stream.high_from]);
        stream.previous_high[b - stream.high_from] = stream.spectrum->norm[b];
    }
    curves.high_flux.push_back(high);
    std::array<float, 12> chroma{};
    for (std::uint32_t b = 1; b < stream.bins; ++b)
        if (stream.pitch_class[b] >= 0) chroma[static_cast<std::size_t>(stream.pitch_class[b])] += stream.spectrum->norm[b];
    curves.chroma.push_back(chroma);
}

}  // namespace

TempoOnsetStream* tempo_onsets_begin(long rate_hz) {
    auto* stream = new TempoOnsetStream;
    if (rate_hz < 8000 || rate_hz > 192000) {
        stream->broken = true;
        return stream;
    }
    const std::uint32_t window = power_of_two_near(window_seconds * static_cast<double>(rate_hz));
    stream->window = window;
    stream->hop = window / 4;
    stream->bins = window / 2 + 1;
    stream->curves.frames_per_second = static_cast<double>(rate_hz) / stream->hop;
    // Frame k holds the samples up to (k + 1) hops; its flux peak marks an onset that lies a
    // latency before that end.
    stream->curves.first_frame_seconds = (stream->hop - peak_latency_windows * window) / static_cast<double>(rate_hz);
    stream->fft = new_aubio_fft(window);
    stream->shape = new_aubio_window(const_cast<char*>("hanningz"), window);
    stream->flux = new_aubio_specdesc(const_cast<char*>("specflux"), window);
    stream->in = new_fvec(window);
    stream->complex = new_fvec(window);
    stream->spectrum = new_cvec(window);
    stream->out = new_fvec(1);
    stream->broken = !stream->fft || !stream->shape || !stream->flux || !stream->in || !stream->complex ||
                     !stream->spectrum || !stream->out;
    const double bin_hz = static_cast<double>(rate_hz) / window;
    stream->pitch_class.assign(stream->bins, -1);
    for (std::uint32_t b = 1; b < stream->bins; ++b) {
        const double hz = b * bin_hz;
        if (hz < 80 || hz > 2000) continue;
        const long midi = std::lround(69 + 12 * std::log2(hz / 440));
        stream->pitch_class[b] = static_cast<int>(((midi % 12) + 12) % 12);
    }
    stream->low_bins = static_cast<std::uint32_t>(std::max(2.0, std::ceil(150 / bin_hz)));
    stream->previous_low.assign(stream->low_bins, 0.0f);
    stream->high_from = std::min(stream->bins, static_cast<std::uint32_t>(std::ceil(3000 / bin_hz)));
    stream->previous_high.assign(stream->bins - stream->high_from, 0.0f);
    // Before the music's start the window holds silence.
    stream->pending.assign(window - stream->hop, 0.0f);
    return stream;
}

void tempo_onsets_add(TempoOnsetStream& stream, const float* samples, std::size_t count) {
    if (stream.broken || !samples) return;
    for (std::size_t i = 0; i < count;) {
        const std::size_t take = std::min<std::size_t>(count - i, stream.window - stream.pending.size());
        stream.pending.insert(stream.pending.end(), samples + i, samples + i + take);
        i += take;
        if (stream.pending.size() < stream.window) break;
        add_frame(stream);
        stream.pending.erase(stream.pending.begin(), stream.pending.begin() + stream.hop);
    }
}

TempoOnsetCurves tempo_onsets_finish(TempoOnsetStream* stream) {
    TempoOnsetCurves curves = std::move(stream->curves);
    delete stream;
    pick_onsets(curves);
    return curves;
}

TempoOnsetCurves tempo_onset_curves(const float* samples, std::size_t count, long rate_hz) {
    TempoOnsetStream* stream = tempo_onsets_begin(rate_hz);
    tempo_onsets_add(*stream, samples, count);
    return tempo_onsets_finish(stream);
}

namespace {

void pick_onsets(TempoOnsetCurves& curves) {
    // Peaks: the highest within 30 ms either side and above the curve's mean over half a second
    // either side by a share of the whole curve's spread; the time between frames from a parabola
    // through the peak and its neighbours.
    const std::vector<float>& x = curves.flux;
    if (x.size() < 3) return;
    const double mean = std::accumulate(x.begin(), x.end(), 0.0) / static_cast<double>(x.size());
    double spread = 0;
    for (const float v : x) spread += (v - mean) * (v - mean);
    spread = std::sqrt(spread / static_cast<double>(x.size()));
    const auto near = static_cast<std::ptrdiff_t>(std::max(1.0, std::round(0.03 * curves.frames_per_second)));
    const auto around = static_cast<std::ptrdiff_t>(std::round(0.5 * curves.frames_per_second));
    std::vector<double> prefix(x.size() + 1, 0.0);
    for (std::size_t i = 0; i < x.size(); ++i) prefix[i + 1] = prefix[i] + x[i];
    const auto n = static_cast<std::ptrdiff_t>(x.size());
    // Frame 0 may hold a peak: music that starts at once rises from the silence before it.
    for (std::ptrdiff_t i = 0; i + 1 < n; ++i) {
        const float v = x[static_cast<std::size_t>(i)];
        bool highest = true;
        for (std::ptrdiff_t j = std::max<std::ptrdiff_t>(0, i - near); j <= std::min(n - 1, i + near) && highest; ++j)
            highest = j == i || (j < i ? x[static_cast<std::size_t>(j)] < v : x[static_cast<std::size_t>(j)] <= v);
        if (!highest) continue;
        const std::ptrdiff_t lo = std::max<std::ptrdiff_t>(0, i - around), hi = std::min(n, i + around + 1);
        const double local = (prefix[static_cast<std::size_t>(hi)] - prefix[static_cast<std::size_t>(lo)]) / static_cast<double>(hi - lo);
        if (v < local + 0.1 * spread) continue;
        const double a = i > 0 ? x[static_cast<std::size_t>(i - 1)] : 0.0, c = x[static_cast<std::size_t>(i + 1)];
        const double curvature = a - 2 * v + c;
        const double shift = curvature < 0 ? std::clamp(0.5 * (a - c) / curvature, -0.5, 0.5) : 0.0;
        curves.onsets.push_back({tempo_seconds_of_frame(curves, static_cast<double>(i) + shift), static_cast<float>(v - local)});
    }
}

}  // namespace
