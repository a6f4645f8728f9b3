#include "platform/music_resampler.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

// A Kaiser-windowed sinc: flat to 20 kHz at 44.1 kHz (the pass band ends at 91% of the lower
// Nyquist frequency), and everything from the lower Nyquist frequency up, where aliases and images
// come from, 100 dB down. The transition band sets the length; a lower output rate narrows the
// band in input frames and lengthens the filter alike. More than 4096 places between two input
// frames (rates without a large common divisor) share the nearest row.
constexpr double pass_edge = 0.91;
constexpr double stop_edge = 1.0;
constexpr double stop_band_db = 100.0;
constexpr long max_phases = 4096;

// The zeroth modified Bessel function of the first kind, by the polynomials of Abramowitz and
// Stegun (9.8.1, 9.8.2: within 2e-7 of it, far below what the window needs), for every tap of
// every row: a series would make an odd pair of rates (4096 rows) take a tenth of a second.
double bessel_i0(double x) {
    const double ax = std::abs(x);
    if (ax < 3.75) {
        const double y = (x / 3.75) * (x / 3.75);
        return 1.0 +
               y * (3.5156229 + y * (3.0899424 + y * (1.2067492 + y * (0.2659732 + y * (0.0360768 + y * 0.0045813)))));
    }
    const double y = 3.75 / ax;
    return std::exp(ax) / std::sqrt(ax) *
           (0.39894228 + y * (0.01328592 + y * (0.00225319 + y * (-0.00157565 + y * (0.00916281 +
            y * (-0.02057706 + y * (0.02635537 + y * (-0.01647633 + y * 0.00392377))))))));
}

// The filter's rows (resampler's taps, lead and phases set), for a cutoff in cycles per input frame.
void filter_rows(MusicResampler& resampler, double cutoff, double beta) {
    const double half_width = resampler.taps / 2.0;
    const double window_scale = 1.0 / bessel_i0(beta);
    // Tap j of row p lies at t = (j - lead) - p / phases input frames from the output's place.
    const auto place = [&](int p, int j) { return (j - resampler.lead) - static_cast<double>(p) / resampler.phases; };
    const auto weight = [&](double t) {
        const double x = 2.0 * M_PI * cutoff * t;
        const double sinc = t == 0.0 ? 1.0 : std::sin(x) / x;
        const double r = t / half_width;
        const double w = std::abs(r) >= 1.0 ? 0.0 : bessel_i0(beta * std::sqrt(1.0 - r * r)) * window_scale;
        return sinc * w;
    };
    // Unit gain at every place: a constant signal stays that constant.
    const auto store = [&](int p, const std::vector<double>& weights) {
        float* row = &resampler.kernel[static_cast<std::size_t>(p) * static_cast<std::size_t>(resampler.taps)];
        const double sum = std::accumulate(weights.begin(), weights.end(), 0.0);
        for (int j = 0; j < resampler.taps; ++j) row[j] = static_cast<float>(weights[static_cast<std::size_t>(j)] / sum);
    };
    // The weight is even in t, and row phases - p lies where row p lies mirrored (tap taps - 1 - j
    // at minus tap j's place): each pair of rows is worked out once, tap by tap wherever the
    // mirrored place comes out of its own rounding as exactly minus the other, which gives the very
    // weights working out every row would.
    std::vector<double> weights(static_cast<std::size_t>(resampler.taps));
    std::vector<double> mirrored(static_cast<std::size_t>(resampler.taps));
    for (int p = 0; 2 * p <= resampler.phases; ++p) {
        const int q = resampler.phases - p;
        for (int j = 0; j < resampler.taps; ++j) weights[static_cast<std::size_t>(j)] = weight(place(p, j));
        store(p, weights);
        if (q == p || q == resampler.phases) continue;
        for (int j = 0; j < resampler.taps; ++j) {
            const int k = resampler.taps - 1 - j;
            const double t = place(q, k);
            mirrored[static_cast<std::size_t>(k)] =
                t == -place(p, j) ? weights[static_cast<std::size_t>(j)] : weight(t);
        }
        store(q, mirrored);
    }
}

// The output frame's place in the input: input frame `index` plus `phase` / resampler.phases.
void place_of(const MusicResampler& resampler, std::int64_t frame, std::int64_t& index, std::int64_t& phase) {
    const std::int64_t scaled = frame * resampler.in_rate_hz;
    index = scaled / resampler.out_rate_hz;
    phase = (scaled % resampler.out_rate_hz) * resampler.phases / resampler.out_rate_hz;
}

}  // namespace

bool music_resampler_make(MusicResampler& resampler, long in_rate_hz, long out_rate_hz) {
    if (in_rate_hz <= 0 || out_rate_hz <= 0) return false;
    resampler = MusicResampler{};
    resampler.in_rate_hz = in_rate_hz;
    resampler.out_rate_hz = out_rate_hz;
    if (in_rate_hz == out_rate_hz) {
        resampler.kernel = {1.0f};
        return true;
    }
    // In cycles per input frame: the lower Nyquist frequency, and the filter's transition band
    // below it.
    const double nyquist =
        0.5 * static_cast<double>(std::min(in_rate_hz, out_rate_hz)) / static_cast<double>(in_rate_hz);
    const double cutoff = nyquist * (pass_edge + stop_edge) / 2.0;
    const double transition = 2.0 * M_PI * nyquist * (stop_edge - pass_edge);
    const double beta = 0.1102 * (stop_band_db - 8.7);
    const int length = static_cast<int>(std::ceil((stop_band_db - 8.0) / (2.285 * transition))) + 1;
    resampler.taps = std::min(music_resampler_max_taps, length + (length & 1));
    resampler.lead = resampler.taps / 2 - 1;
    resampler.phases = static_cast<int>(std::min(max_phases, out_rate_hz / std::gcd(in_rate_hz, out_rate_hz)));
    resampler.kernel.resize(static_cast<std::size_t>(resampler.phases) * static_cast<std::size_t>(resampler.taps));
    filter_rows(resampler, cutoff, beta);
    return true;
}

std::int64_t music_resampler_first_input(const MusicResampler& resampler, std::int64_t frame) {
    std::int64_t index = 0;
    std::int64_t phase = 0;
    place_of(resampler, frame, index, phase);
    return index - resampler.lead;
}

std::int64_t music_resampler_output_frames(const MusicResampler& resampler, std::int64_t input_frames) {
    // In whole periods of the input rate and a rest, so that a length a damaged header claims (up to
    // the largest count there is) cannot overflow; beyond what the output can count it stays there.
    const std::int64_t in = resampler.in_rate_hz;
    const std::int64_t out = resampler.out_rate_hz;
    const std::int64_t periods = input_frames / in;
    const std::int64_t rest = input_frames % in;
    if (periods > (std::numeric_limits<std::int64_t>::max() - out) / out) return std::numeric_limits<std::int64_t>::max();
    return periods * out + (rest * out + in - 1) / in;
}

void music_resampler_frame_exact(const MusicResampler& resampler, std::int64_t frame, const float* input, double* out) {
    std::int64_t index = 0;
    std::int64_t phase = 0;
    place_of(resampler, frame, index, phase);
    const float* row = &resampler.kernel[static_cast<std::size_t>(phase) * static_cast<std::size_t>(resampler.taps)];
    // Four sums side by side (even and odd taps), so that the additions need not wait on each other.
    double left[2] = {0.0, 0.0};
    double right[2] = {0.0, 0.0};
    int j = 0;
    for (; j + 1 < resampler.taps; j += 2) {
        left[0] += static_cast<double>(row[j]) * input[2 * j];
        right[0] += static_cast<double>(row[j]) * input[2 * j + 1];
        left[1] += static_cast<double>(row[j + 1]) * input[2 * j + 2];
        right[1] += static_cast<double>(row[j + 1]) * input[2 * j + 3];
    }
    if (j < resampler.taps) {
        left[0] += static_cast<double>(row[j]) * input[2 * j];
        right[0] += static_cast<double>(row[j]) * input[2 * j + 1];
    }
    out[0] = left[0] + left[1];
    out[1] = right[0] + right[1];
}

void music_resampler_frame(const MusicResampler& resampler, std::int64_t frame, const float* input, std::int16_t* out) {
    double exact[2];
    music_resampler_frame_exact(resampler, frame, input, exact);
    out[0] = music_sample_16(exact[0]);
    out[1] = music_sample_16(exact[1]);
}
