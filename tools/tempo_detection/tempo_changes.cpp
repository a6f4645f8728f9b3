#include "tools/tempo_detection/tempo_changes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr std::size_t shortest_stretch = 8;  // beats: two bars of four

// Sums for a straight line's least squares over a range of beats, by prefix.
struct LineSums {
    std::vector<double> n, k, kk, t, kt, tt;

    explicit LineSums(const std::vector<TempoBeat>& beats, const std::vector<bool>& use) {
        const std::size_t count = beats.size();
        for (auto* v : {&n, &k, &kk, &t, &kt, &tt}) v->assign(count + 1, 0.0);
        for (std::size_t i = 0; i < count; ++i) {
            const double w = use[i] ? 1 : 0, x = static_cast<double>(i), y = beats[i].seconds;
            n[i + 1] = n[i] + w;
            k[i + 1] = k[i] + w * x;
            kk[i + 1] = kk[i] + w * x * x;
            t[i + 1] = t[i] + w * y;
            kt[i + 1] = kt[i] + w * x * y;
            tt[i + 1] = tt[i] + w * y * y;
        }
    }

    // The squared misfit of beats [a, b) to their line and its slope; slope 0 with fewer than 3.
    double misfit(std::size_t a, std::size_t b, double* slope = nullptr) const {
        const double sn = n[b] - n[a];
        if (sn < 3) {
            if (slope) *slope = 0;
            return 0;
        }
        // Centred so that large beat numbers and times lose no precision.
        const double mk = (k[b] - k[a]) / sn, mt = (t[b] - t[a]) / sn;
        const double skk = (kk[b] - kk[a]) - sn * mk * mk;
        const double skt = (kt[b] - kt[a]) - sn * mk * mt;
        const double stt = (tt[b] - tt[a]) - sn * mt * mt;
        const double s = skk > 0 ? skt / skk : 0;
        if (slope) *slope = s;
        return std::max(0.0, stt - s * skt);
    }
};

// How much onset strength lies within 20 ms of the grid's beats from one beat to another.
double onset_support_of_beats(const TempoFit& fit, const std::vector<TempoOnset>& onsets, std::int64_t from, std::int64_t to) {
    double sum = 0;
    for (std::int64_t b = from; b < to; ++b) {
        const double t = tempo_fit_seconds(fit, b);
        for (auto it = std::lower_bound(onsets.begin(), onsets.end(), t - 0.02,
                                        [](const TempoOnset& o, double x) { return o.seconds < x; });
             it != onsets.end() && it->seconds <= t + 0.02; ++it)
            sum += it->strength;
    }
    return sum;
}

}  // namespace

std::vector<bool> tempo_fitting_beats(const std::vector<TempoBeat>& beats) {
    const std::size_t count = beats.size();
    std::vector<bool> use(count, false);
    for (std::size_t i = 0; i < count; ++i) use[i] = beats[i].on_onset;
    std::vector<bool> kept = use;
    // The line through the onset beats among the six on one side, at beat i: a beat is kept when
    // it lies on the line of either side (at a change of tempo only one side's line meets it).
    const auto off_line = [&](std::size_t i, bool left) {
        double n = 0, k = 0, kk = 0, t = 0, kt = 0;
        for (std::size_t d = 1; d <= 6; ++d) {
            if (left ? i < d : i + d >= count) break;
            const std::size_t j = left ? i - d : i + d;
            if (!use[j]) continue;
            const double x = static_cast<double>(j) - static_cast<double>(i), y = beats[j].seconds - beats[i].seconds;
            n += 1;
            k += x;
            kk += x * x;
            t += y;
            kt += x * y;
        }
        const double det = n * kk - k * k;
        if (n < 3 || det <= 0) return -1.0;  // too few to tell
        return std::abs((kk * t - k * kt) / det);  // the line's time at beat i, from beat i's time
    };
    for (std::size_t i = 0; i < count; ++i) {
        if (!use[i]) continue;
        const double left = off_line(i, true), right = off_line(i, false);
        const bool on_left = left >= 0 && left <= 0.03, on_right = right >= 0 && right <= 0.03;
        if (!on_left && !on_right && (left >= 0 || right >= 0)) kept[i] = false;
    }
    return kept;
}

std::vector<TempoStretch> tempo_split_stretches(const std::vector<TempoBeat>& beats) {
    const std::size_t count = beats.size();
    if (count == 0) return {};
    const std::vector<bool> use = tempo_fitting_beats(beats);
    const LineSums sums(beats, use);

    // The beats' scatter from the second differences of neighbouring onset beats (robust: their
    // median), at least 3 ms so that the small, steady lean of one drum against another is no change.
    std::vector<double> second;
    for (std::size_t i = 1; i + 1 < count; ++i)
        if (use[i - 1] && use[i] && use[i + 1])
            second.push_back(std::abs(beats[i + 1].seconds - 2 * beats[i].seconds + beats[i - 1].seconds));
    double scatter = 0.003;
    if (!second.empty()) {
        std::nth_element(second.begin(), second.begin() + static_cast<std::ptrdiff_t>(second.size() / 2), second.end());
        scatter = std::max(scatter, second[second.size() / 2] / 0.6745 / std::sqrt(6.0));
    }
    const double penalty = 25 * scatter * scatter;

    // best[j]: the least cost of beats [0, j) split into stretches, from[j] where the last starts.
    std::vector<double> best(count + 1, std::numeric_limits<double>::infinity());
    std::vector<std::size_t> from(count + 1, 0);
    best[0] = 0;
    for (std::size_t j = 1; j <= count; ++j) {
        for (std::size_t i = 0; i < j; ++i) {
            if (!std::isfinite(best[i])) continue;
            // Short stretches only at the ends of the music.
            if (j - i < shortest_stretch && i != 0 && j != count) continue;
            const double c = best[i] + sums.misfit(i, j) + penalty;
            if (c < best[j]) {
                best[j] = c;
                from[j] = i;
            }
        }
    }
    std::vector<TempoStretch> stretches;
    for (std::size_t j = count; j > 0; j = from[j]) {
        TempoStretch s;
        s.first_beat = from[j];
        s.end_beat = j;
        stretches.push_back(s);
    }
    std::reverse(stretches.begin(), stretches.end());
    for (TempoStretch& s : stretches) {
        const double fitted = sums.n[s.end_beat] - sums.n[s.first_beat];
        s.misfit_seconds = fitted > 0 ? std::sqrt(sums.misfit(s.first_beat, s.end_beat, &s.seconds_a_beat) / fitted) : 1;
        std::size_t on = 0;
        for (std::size_t i = s.first_beat; i < s.end_beat; ++i) on += beats[i].on_onset;
        s.on_onsets = static_cast<double>(on) / static_cast<double>(s.end_beat - s.first_beat);
        s.steady = s.end_beat - s.first_beat >= shortest_stretch && fitted >= 4 && s.on_onsets >= 0.4 &&
                   s.misfit_seconds <= 0.012;
    }
    // Unsteady neighbours are one unsteady stretch.
    std::vector<TempoStretch> merged;
    for (const TempoStretch& s : stretches) {
        if (!merged.empty() && !merged.back().steady && !s.steady) {
            merged.back().end_beat = s.end_beat;
            continue;
        }
        merged.push_back(s);
    }
    return merged;
}

bool tempo_merge_alike_sections(std::vector<std::int64_t>& starts, std::vector<int>& metres, const TempoFit& fit) {
    for (std::size_t s = 1; s < fit.sections.size(); ++s) {
        const TempoFitSection& a = fit.sections[s - 1];
        const TempoFitSection& b = fit.sections[s];
        if (a.beats_per_bar != b.beats_per_bar) continue;
        // A step of tempo under 1 % is no change a musician makes; it is the fit's scatter.
        if (std::abs(a.bpm - b.bpm) <= std::max(3 * (a.bpm_spread + b.bpm_spread), 0.01 * a.bpm)) {
            starts.erase(starts.begin() + static_cast<std::ptrdiff_t>(s));
            metres.erase(metres.begin() + static_cast<std::ptrdiff_t>(s));
            return true;
        }
    }
    return false;
}

bool tempo_drop_needless_change(std::vector<std::int64_t>& starts, std::vector<int>& metres,
                                const std::vector<TempoFitBeat>& beats, const std::vector<TempoOnset>& onsets,
                                const TempoFit& fit) {
    std::size_t best = 0;
    double best_cost = 0;
    for (std::size_t s = 1; s < starts.size(); ++s) {
        if (metres[s] != metres[s - 1]) continue;
        const std::int64_t from = starts[s - 1];
        const std::int64_t to = s + 1 < starts.size() ? starts[s + 1] : (beats.empty() ? from : beats.back().beat + 1);
        std::vector<TempoFitBeat> around;
        std::size_t own = 0;
        for (const TempoFitBeat& b : beats) {
            if (b.beat >= from && b.beat < to) around.push_back(b);
            own += b.beat >= starts[s] && b.beat < to;
        }
        std::vector<std::int64_t> tried_starts = starts;
        std::vector<int> tried_metres = metres;
        tried_starts.erase(tried_starts.begin() + static_cast<std::ptrdiff_t>(s));
        tried_metres.erase(tried_metres.begin() + static_cast<std::ptrdiff_t>(s));
        const TempoFit without = tempo_fit_grid(beats, tried_starts, tried_metres);
        if (without.sections.empty()) continue;
        const double with_support = onset_support_of_beats(fit, onsets, from, to);
        const double support_kept = with_support > 0 ? onset_support_of_beats(without, onsets, from, to) / with_support : 1;
        const double closer = std::sqrt(tempo_fit_misfit(without, around)) - std::sqrt(tempo_fit_misfit(fit, around));
        const bool needless = own < 8 || support_kept >= 0.97 || closer <= 0.002;
        const double cost = own < 8 ? -1 : 1 - support_kept;
        if (needless && (best == 0 || cost < best_cost)) {
            best_cost = cost;
            best = s;
        }
    }
    if (best == 0) return false;
    starts.erase(starts.begin() + static_cast<std::ptrdiff_t>(best));
    metres.erase(metres.begin() + static_cast<std::ptrdiff_t>(best));
    return true;
}
