#include "tools/tempo_detection/tempo_fit.h"

#include <algorithm>
#include <cmath>

namespace {

// How far beat b runs into section s (whose beats are [from, to)), in beats; the first section
// also holds the beats before bar 0.
double share(double b, std::size_t s, const std::vector<std::int64_t>& starts) {
    const auto from = static_cast<double>(starts[s]);
    const double to = s + 1 < starts.size() ? static_cast<double>(starts[s + 1]) : 1e18;
    if (s == 0 && b < 0) return b;
    return std::clamp(b - from, 0.0, to - from);
}

// Solves a small symmetric system by Gaussian elimination with pivoting; false when singular.
bool solve(std::vector<std::vector<double>> a, std::vector<double> y, std::vector<double>& x) {
    const std::size_t n = y.size();
    for (std::size_t c = 0; c < n; ++c) {
        std::size_t pivot = c;
        for (std::size_t r = c + 1; r < n; ++r)
            if (std::abs(a[r][c]) > std::abs(a[pivot][c])) pivot = r;
        if (std::abs(a[pivot][c]) < 1e-12) return false;
        std::swap(a[c], a[pivot]);
        std::swap(y[c], y[pivot]);
        for (std::size_t r = c + 1; r < n; ++r) {
            const double f = a[r][c] / a[c][c];
            for (std::size_t k = c; k < n; ++k) a[r][k] -= f * a[c][k];
            y[r] -= f * y[c];
        }
    }
    x.assign(n, 0);
    for (std::size_t c = n; c-- > 0;) {
        double s = y[c];
        for (std::size_t k = c + 1; k < n; ++k) s -= a[c][k] * x[k];
        x[c] = s / a[c][c];
    }
    return true;
}

double rounded(double v, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(v * scale) / scale;
}

}  // namespace

TempoFit tempo_fit_grid(const std::vector<TempoFitBeat>& beats, const std::vector<std::int64_t>& section_beats,
                        const std::vector<int>& beats_per_bar) {
    TempoFit fit;
    const std::size_t sections = section_beats.size();
    if (sections == 0 || beats_per_bar.size() != sections || beats.size() < 3) return fit;
    // The joint fit: the offset and one period a section.
    const std::size_t unknowns = sections + 1;
    std::vector<std::vector<double>> normal(unknowns, std::vector<double>(unknowns, 0));
    std::vector<double> right(unknowns, 0);
    std::vector<double> fitted_in(sections, 0);
    for (const TempoFitBeat& beat : beats) {
        std::vector<double> row(unknowns);
        row[0] = 1;
        for (std::size_t s = 0; s < sections; ++s) {
            row[s + 1] = share(static_cast<double>(beat.beat), s, section_beats);
            if (row[s + 1] != 0 || (s == 0 && beat.beat == 0)) {
                const bool inside = static_cast<double>(beat.beat) >= static_cast<double>(section_beats[s]) || s == 0;
                const bool before_next = s + 1 >= sections || beat.beat < section_beats[s + 1];
                if (inside && before_next) fitted_in[s] += beat.weight;
            }
        }
        for (std::size_t i = 0; i < unknowns; ++i) {
            right[i] += beat.weight * row[i] * beat.seconds;
            for (std::size_t j = 0; j < unknowns; ++j) normal[i][j] += beat.weight * row[i] * row[j];
        }
    }
    // A section without beats of its own is held to its neighbours' mean period, lightly, so the
    // system stays solvable where the beats after it set its period.
    for (std::size_t s = 0; s < sections; ++s)
        if (fitted_in[s] == 0) normal[s + 1][s + 1] += 1e-9;
    std::vector<double> x;
    if (!solve(normal, right, x)) return fit;
    double residual = 0, weight = 0;
    for (const TempoFitBeat& beat : beats) {
        double t = x[0];
        for (std::size_t s = 0; s < sections; ++s) t += x[s + 1] * share(static_cast<double>(beat.beat), s, section_beats);
        residual += beat.weight * (beat.seconds - t) * (beat.seconds - t);
        weight += beat.weight;
    }
    const double scatter = weight > 0 ? std::sqrt(residual / weight) : 0;

    // Rounded section by section: each tempo to the fewest decimals that keep the section's last
    // beat within 3 ms, then the rest refitted from the rounded start.
    double start = x[0];
    for (std::size_t s = 0; s < sections; ++s) {
        const auto from = static_cast<double>(section_beats[s]);
        const double to = s + 1 < sections ? static_cast<double>(section_beats[s + 1]) : -1;
        // The section's own beats; its period refitted with everything before it fixed as written.
        std::vector<const TempoFitBeat*> own;
        for (const TempoFitBeat& beat : beats) {
            const auto b = static_cast<double>(beat.beat);
            if ((s == 0 || b >= from) && (to < 0 || b < to)) own.push_back(&beat);
        }
        double sum_xy = 0, sum_xx = 0, mean = 0, w_own = 0, last = from;
        for (const TempoFitBeat* beat : own) {
            const auto b = static_cast<double>(beat->beat);
            sum_xy += beat->weight * (b - from) * (beat->seconds - start);
            sum_xx += beat->weight * (b - from) * (b - from);
            mean += beat->weight * b;
            w_own += beat->weight;
            last = std::max(last, b);
        }
        // The beats' spread along the section, in beats, each weighed relative to the mean weight.
        double spread_xx = 0;
        if (w_own > 0) {
            mean /= w_own;
            for (const TempoFitBeat* beat : own)
                spread_xx += beat->weight * (static_cast<double>(beat->beat) - mean) * (static_cast<double>(beat->beat) - mean);
            spread_xx /= w_own / static_cast<double>(own.size());
        }
        double period = x[s + 1];
        if (s > 0 && sum_xx > 0) period = sum_xy / sum_xx;
        if (!(period > 0) || !std::isfinite(period)) period = s > 0 ? 60 / fit.sections.back().bpm : 0.5;
        const double span = std::max(1.0, (to >= 0 ? to : last) - from);
        TempoFitSection section;
        section.from_beat = section_beats[s];
        section.beats_per_bar = beats_per_bar[s];
        const double bpm = 60 / period;
        section.bpm_spread = spread_xx > 0 ? 60 / (period * period) * scatter / std::sqrt(spread_xx) : 0;
        section.decimals = 3;
        for (int d = 0; d <= 3; ++d) {
            const double drift = std::abs(60 / rounded(bpm, d) - period) * span;
            if (drift <= 0.003) {
                section.decimals = d;
                break;
            }
        }
        section.bpm = rounded(bpm, section.decimals);
        section.fitted_bpm = bpm;
        if (s == 0) {
            // Bar 0 refitted for the rounded tempo, to the millisecond.
            double sum = 0, w = 0;
            for (const TempoFitBeat& beat : beats) {
                if (to >= 0 && beat.beat >= to) continue;
                sum += beat.weight * (beat.seconds - static_cast<double>(beat.beat) * 60 / section.bpm);
                w += beat.weight;
            }
            start = std::max(0.0, std::round((w > 0 ? sum / w : x[0]) * 1000) / 1000);
            fit.offset_seconds = start;
        }
        section.from_seconds = start;
        fit.sections.push_back(section);
        if (to >= 0) start += (to - from) * 60 / section.bpm;
    }
    return fit;
}

// A beat's time on the fitted grid.
double tempo_fit_seconds(const TempoFit& fit, std::int64_t beat) {
    std::size_t s = 0;
    while (s + 1 < fit.sections.size() && beat >= fit.sections[s + 1].from_beat) ++s;
    const TempoFitSection& section = fit.sections[s];
    return section.from_seconds + static_cast<double>(beat - section.from_beat) * 60 / section.bpm;
}

// The beat (with its fraction) at a time on the fitted grid; before bar 0 in the first tempo.
double tempo_fit_beat(const TempoFit& fit, double seconds) {
    std::size_t s = 0;
    while (s + 1 < fit.sections.size() && seconds >= fit.sections[s + 1].from_seconds) ++s;
    const TempoFitSection& section = fit.sections[s];
    return static_cast<double>(section.from_beat) + (seconds - section.from_seconds) * section.bpm / 60;
}

// The mean squared distance of the beats from the fitted grid.
double tempo_fit_misfit(const TempoFit& fit, const std::vector<TempoFitBeat>& beats) {
    if (fit.sections.empty() || beats.empty()) return 1e9;
    double sum = 0;
    for (const TempoFitBeat& b : beats) {
        const double d = b.seconds - tempo_fit_seconds(fit, b.beat);
        sum += d * d;
    }
    return sum / static_cast<double>(beats.size());
}

// The onset strength within 20 ms of the grid's beats between two times.
double tempo_onset_support(const TempoFit& fit, const std::vector<TempoOnset>& onsets, double from, double to) {
    double sum = 0;
    for (const TempoOnset& o : onsets) {
        if (o.seconds < from || o.seconds > to) continue;
        const double beat = tempo_fit_beat(fit, o.seconds);
        std::size_t s = 0;
        while (s + 1 < fit.sections.size() && o.seconds >= fit.sections[s + 1].from_seconds) ++s;
        if (std::abs(beat - std::round(beat)) * 60 / fit.sections[s].bpm <= 0.02) sum += o.strength;
    }
    return sum;
}

// Every tempo from low to high in steps of 0.002 a minute, each with its best phase from a
// histogram of the onsets' phases in 2 ms bins.
TempoSingleGrid tempo_best_single_grid(const std::vector<TempoOnset>& onsets, double from, double to, double low, double high) {
    TempoSingleGrid best;
    std::vector<double> bins;
    if (!(low >= 20)) low = 20;
    if (!(high <= 600)) high = 600;
    for (double bpm = low; bpm <= high; bpm += 0.002) {
        const double period = 60 / bpm;
        const auto count = static_cast<std::size_t>(std::ceil(period / 0.002));
        bins.assign(count, 0.0);
        for (const TempoOnset& o : onsets) {
            if (o.seconds < from || o.seconds > to) continue;
            const double phase = std::fmod(o.seconds - from, period);
            bins[std::min(count - 1, static_cast<std::size_t>(phase / 0.002))] += o.strength;
        }
        // The circular sum of 21 bins (20 ms either side), slid along.
        double window = 0;
        for (std::size_t i = 0; i < 21 && i < count; ++i) window += bins[(count - 10 + i) % count];
        for (std::size_t c = 0; c < count; ++c) {
            if (window > best.support) {
                best.support = window;
                best.bpm = bpm;
                best.a_beat_seconds = from + (static_cast<double>(c) + 0.5) * 0.002;
            }
            window += bins[(c + 11) % count] - bins[(c + count - 10) % count];
        }
    }
    return best;
}
