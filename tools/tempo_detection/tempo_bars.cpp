#include "tools/tempo_detection/tempo_bars.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

double peak_between(const std::vector<float>& x, double from, double to) {
    const auto lo = static_cast<std::ptrdiff_t>(std::floor(from)), hi = static_cast<std::ptrdiff_t>(std::ceil(to));
    float best = 0;
    for (std::ptrdiff_t i = std::max<std::ptrdiff_t>(lo, 0); i <= hi && i < static_cast<std::ptrdiff_t>(x.size()); ++i)
        best = std::max(best, x[static_cast<std::size_t>(i)]);
    return best;
}

// Each feature in units of its spread over the beats, so that none outweighs by its scale.
void standardise(std::vector<double>& v) {
    if (v.empty()) return;
    double mean = 0, squares = 0;
    for (const double x : v) mean += x;
    mean /= static_cast<double>(v.size());
    for (const double x : v) squares += (x - mean) * (x - mean);
    const double spread = std::sqrt(squares / static_cast<double>(v.size()));
    for (double& x : v) x = spread > 0 ? (x - mean) / spread : 0;
}

}  // namespace

TempoBars tempo_find_bars(const TempoOnsetCurves& curves, const std::vector<TempoBeat>& beats, std::size_t from,
                          std::size_t to) {
    TempoBars bars;
    to = std::min(to, beats.size());
    if (to < from + 8) return bars;
    const std::size_t count = to - from;
    std::vector<double> change(count, 0), low(count, 0), whole(count, 0);
    std::vector<std::array<double, 12>> chroma(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double f = tempo_frame_of_seconds(curves, beats[from + i].seconds);
        const double next = i + 1 < count ? tempo_frame_of_seconds(curves, beats[from + i + 1].seconds)
                                          : f + (i > 0 ? f - tempo_frame_of_seconds(curves, beats[from + i - 1].seconds) : 1);
        const double reach = 0.03 * curves.frames_per_second;
        low[i] = peak_between(curves.low_flux, f - reach, f + reach);
        whole[i] = peak_between(curves.flux, f - reach, f + reach);
        std::array<double, 12> c{};
        for (auto k = static_cast<std::ptrdiff_t>(std::ceil(f)); k < static_cast<std::ptrdiff_t>(next); ++k)
            if (k >= 0 && k < static_cast<std::ptrdiff_t>(curves.chroma.size()))
                for (std::size_t p = 0; p < 12; ++p) c[p] += curves.chroma[static_cast<std::size_t>(k)][p];
        chroma[i] = c;
    }
    // The chroma's turn at a beat: one minus the cosine between the beat before and this one.
    for (std::size_t i = 1; i < count; ++i) {
        double dot = 0, a = 0, b = 0;
        for (std::size_t p = 0; p < 12; ++p) {
            dot += chroma[i - 1][p] * chroma[i][p];
            a += chroma[i - 1][p] * chroma[i - 1][p];
            b += chroma[i][p] * chroma[i][p];
        }
        change[i] = a > 0 && b > 0 ? 1 - dot / std::sqrt(a * b) : 0;
    }
    change[0] = change.size() > 1 ? change[1] : 0;
    standardise(change);
    standardise(low);
    standardise(whole);
    std::vector<double> accent(count);
    for (std::size_t i = 0; i < count; ++i) accent[i] = change[i] + 1.0 * low[i];

    // The mean of a feature at the beats of one position in a bar of n.
    const auto mean_at = [&](const std::vector<double>& v, int n, int position) {
        double sum = 0;
        std::size_t k = 0;
        for (std::size_t i = static_cast<std::size_t>(position); i < count; i += static_cast<std::size_t>(n)) {
            sum += v[i];
            ++k;
        }
        return k ? sum / static_cast<double>(k) : 0.0;
    };
    bars.contrast = -1e9;
    bars.runner_up = -1e9;
    for (const int n : {3, 4}) {
        for (int phase = 0; phase < n; ++phase) {
            double others = 0, whole_others = 0;
            for (int p = 0; p < n; ++p) {
                if (p == phase) continue;
                others += mean_at(accent, n, p) / (n - 1);
                whole_others += mean_at(whole, n, p) / (n - 1);
            }
            // The whole flux's loudness weighs lightly, and in a bar of four only against the
            // bar's middle: the backbeat (a snare or clap on 2 and 4) is loud and no downbeat.
            const double whole_against = n == 4 ? mean_at(whole, n, (phase + 2) % n) : whole_others;
            const double contrast = mean_at(accent, n, phase) - others + 0.25 * (mean_at(whole, n, phase) - whole_against);
            if (contrast > bars.contrast) {
                bars.runner_up = bars.contrast;
                bars.contrast = contrast;
                bars.beats_per_bar = n;
                bars.first_downbeat = static_cast<std::size_t>(phase);
            } else if (contrast > bars.runner_up) {
                bars.runner_up = contrast;
            }
        }
    }
    // As an index among all the beats.
    bars.first_downbeat = (from + bars.first_downbeat) % static_cast<std::size_t>(bars.beats_per_bar);
    return bars;
}
