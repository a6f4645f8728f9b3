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

TempoOnsetCurves tempo_onset_curves(const float* samples, std::size_t count, long rate_hz) {
    TempoOnsetCurves curves;
    if (rate_hz < 8000 || rate_hz > 192000 || !samples) return curves;
    const std::uint32_t window = power_of_two_near(window_seconds * static_cast<double>(rate_hz));
    const std::uint32_t hop = window / 4;
    const std::uint32_t bins = window / 2 + 1;
    curves.frames_per_second = static_cast<double>(rate_hz) / hop;
    // Frame k holds the samples up to (k + 1) hops; its flux peak marks an onset that lies a
    // latency before that end.
    curves.first_frame_seconds = (hop - peak_latency_windows * window) / static_cast<double>(rate_hz);

    // aubio's phase vocoder without the phases, which the flux does not read and which cost
    // more than the rest (an arctangent a bin): its Hann window, its FFT, the magnitudes only.
    aubio_fft_t* fft = new_aubio_fft(window);
    fvec_t* shape = new_aubio_window(const_cast<char*>("hanningz"), window);
    aubio_specdesc_t* flux = new_aubio_specdesc(const_cast<char*>("specflux"), window);
    fvec_t* in = new_fvec(window);
    fvec_t* complex = new_fvec(window);
    cvec_t* spectrum = new_cvec(window);
    fvec_t* out = new_fvec(1);
    const auto release = [&]() {
        if (fft) del_aubio_fft(fft);
        if (shape) del_fvec(shape);
        if (flux) del_aubio_specdesc(flux);
        if (in) del_fvec(in);
        if (complex) del_fvec(complex);
        if (spectrum) del_cvec(spectrum);
        if (out) del_fvec(out);
    };
    if (!fft || !shape || !flux || !in || !complex || !spectrum || !out) {
        release();
        return curves;
    }

    // Which pitch class each bin feeds, and which bins are the low band.
    const double bin_hz = static_cast<double>(rate_hz) / window;
    std::vector<int> pitch_class(bins, -1);
    for (std::uint32_t b = 1; b < bins; ++b) {
        const double hz = b * bin_hz;
        if (hz < 80 || hz > 2000) continue;
        const long midi = std::lround(69 + 12 * std::log2(hz / 440));
        pitch_class[b] = static_cast<int>(((midi % 12) + 12) % 12);
    }
    const auto low_bins = static_cast<std::uint32_t>(std::max(2.0, std::ceil(150 / bin_hz)));
    std::vector<float> previous_low(low_bins, 0.0f);

    const std::size_t frames = count / hop;
    curves.flux.reserve(frames);
    curves.low_flux.reserve(frames);
    curves.chroma.reserve(frames);
    for (std::size_t f = 0; f < frames; ++f) {
        // The window ends where frame f's hop ends; before the music's start it holds silence.
        const auto first = static_cast<std::ptrdiff_t>((f + 1) * hop) - static_cast<std::ptrdiff_t>(window);
        for (std::uint32_t i = 0; i < window; ++i) {
            const std::ptrdiff_t at = first + static_cast<std::ptrdiff_t>(i);
            in->data[i] = at >= 0 ? samples[at] * shape->data[i] : 0.0f;
        }
        aubio_fft_do_complex(fft, in, complex);
        aubio_fft_get_norm(complex, spectrum);
        cvec_logmag(spectrum, compression);
        aubio_specdesc_do(flux, spectrum, out);
        curves.flux.push_back(out->data[0]);
        float low = 0;
        for (std::uint32_t b = 0; b < low_bins; ++b) {
            low += std::max(0.0f, spectrum->norm[b] - previous_low[b]);
            previous_low[b] = spectrum->norm[b];
        }
        curves.low_flux.push_back(low);
        std::array<float, 12> chroma{};
        for (std::uint32_t b = 1; b < bins; ++b)
            if (pitch_class[b] >= 0) chroma[static_cast<std::size_t>(pitch_class[b])] += spectrum->norm[b];
        curves.chroma.push_back(chroma);
    }
    release();

    // Peaks: the highest within 30 ms either side and above the curve's mean over half a second
    // either side by a share of the whole curve's spread; the time between frames from a parabola
    // through the peak and its neighbours.
    const std::vector<float>& x = curves.flux;
    if (x.size() < 3) return curves;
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
    return curves;
}
