#include "platform/music_resampler.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// 32 taps at the wider of the two rates: the filter's pass band reaches 95% of the lower Nyquist
// frequency; more than 4096 places between two input frames (rates without a large common
// divisor) share the nearest row.
constexpr int base_taps = 32;
constexpr int max_taps = 512;
constexpr long max_phases = 4096;
constexpr double pass_band = 0.95;

// The output frame's place in the input: input frame `index` plus `phase` / resampler.phases.
void place_of(const MusicResampler& resampler, std::int64_t frame, std::int64_t& index, std::int64_t& phase) {
    const std::int64_t scaled = frame * resampler.in_rate_hz;
    index = scaled / resampler.out_rate_hz;
    phase = (scaled % resampler.out_rate_hz) * resampler.phases / resampler.out_rate_hz;
}

std::int16_t to_16_bits(double v) {
    return static_cast<std::int16_t>(std::lround(std::clamp(v * 32768.0, -32768.0, 32767.0)));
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
    // Narrowing the band to a lower output rate widens the filter in input frames alike.
    const double ratio = static_cast<double>(in_rate_hz) / static_cast<double>(out_rate_hz);
    const double cutoff = pass_band * std::min(1.0, 1.0 / ratio);
    resampler.taps = std::min(max_taps, base_taps * static_cast<int>(std::ceil(std::max(1.0, ratio))));
    resampler.lead = resampler.taps / 2 - 1;
    resampler.phases = static_cast<int>(std::min(max_phases, out_rate_hz / std::gcd(in_rate_hz, out_rate_hz)));
    resampler.kernel.resize(static_cast<std::size_t>(resampler.phases) * static_cast<std::size_t>(resampler.taps));
    const double half_width = resampler.taps / 2.0;
    for (int p = 0; p < resampler.phases; ++p) {
        float* row = &resampler.kernel[static_cast<std::size_t>(p) * static_cast<std::size_t>(resampler.taps)];
        const double fraction = static_cast<double>(p) / resampler.phases;
        double sum = 0.0;
        for (int j = 0; j < resampler.taps; ++j) {
            const double t = (j - resampler.lead) - fraction;  // input frames from the output's place
            const double x = M_PI * cutoff * t;
            const double sinc = t == 0.0 ? 1.0 : std::sin(x) / x;
            const double w = 0.42 + 0.5 * std::cos(M_PI * t / half_width) + 0.08 * std::cos(2.0 * M_PI * t / half_width);
            const double weight = std::abs(t) >= half_width ? 0.0 : sinc * w;
            row[j] = static_cast<float>(weight);
            sum += weight;
        }
        // Unit gain at every place: a constant signal stays that constant.
        for (int j = 0; j < resampler.taps; ++j) row[j] = static_cast<float>(row[j] / sum);
    }
    return true;
}

std::int64_t music_resampler_first_input(const MusicResampler& resampler, std::int64_t frame) {
    std::int64_t index = 0;
    std::int64_t phase = 0;
    place_of(resampler, frame, index, phase);
    return index - resampler.lead;
}

std::int64_t music_resampler_output_frames(const MusicResampler& resampler, std::int64_t input_frames) {
    return (input_frames * resampler.out_rate_hz + resampler.in_rate_hz - 1) / resampler.in_rate_hz;
}

void music_resampler_frame(const MusicResampler& resampler, std::int64_t frame, const float* input, std::int16_t* out) {
    std::int64_t index = 0;
    std::int64_t phase = 0;
    place_of(resampler, frame, index, phase);
    const float* row = &resampler.kernel[static_cast<std::size_t>(phase) * static_cast<std::size_t>(resampler.taps)];
    double left = 0.0;
    double right = 0.0;
    for (int j = 0; j < resampler.taps; ++j) {
        left += static_cast<double>(row[j]) * input[2 * j];
        right += static_cast<double>(row[j]) * input[2 * j + 1];
    }
    out[0] = to_16_bits(left);
    out[1] = to_16_bits(right);
}
