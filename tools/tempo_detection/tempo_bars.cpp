#include "tools/tempo_detection/tempo_bars.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// The metre's evidence: how much a beat's likeness to the beat a bar before and after weighs
// against a bar's contrast, and what a change of metre costs (both in one beat's standardised
// contrast).
constexpr double recurrence_weight = 25;
constexpr double metre_change_cost = 20;
// What shows a section's metre clearly where the metre changes: its beats' rhythms this much more
// alike a bar apart than a bar of the other metre apart, or its downbeats' contrast this far over
// the next best metre's or downbeat's.
constexpr double clear_recurrence = 0.045;
constexpr double clear_contrast = 1.0;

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

// The beats' accents as the bars are told by: the chroma's turn at each beat plus the low band's
// onsets (the downbeat of the whole piece), the chroma's novelty (the two beats before against
// the two after: where a chord held for a bar gives way to the next, the bar line of one bar at a
// time), and the whole flux; each standardised over the beats.
struct BeatAccents {
    std::vector<double> accent, novelty, whole;
};

double chroma_turn(const std::array<double, 12>& a, const std::array<double, 12>& b) {
    double dot = 0, x = 0, y = 0;
    for (std::size_t p = 0; p < 12; ++p) {
        dot += a[p] * b[p];
        x += a[p] * a[p];
        y += b[p] * b[p];
    }
    return x > 0 && y > 0 ? 1 - dot / std::sqrt(x * y) : 0;
}

BeatAccents accents_at(const TempoOnsetCurves& curves, const std::vector<double>& beat_seconds) {
    const std::size_t count = beat_seconds.size();
    std::vector<double> change(count, 0), low(count, 0), whole(count, 0), novelty(count, 0);
    std::vector<std::array<double, 12>> chroma(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double f = tempo_frame_of_seconds(curves, beat_seconds[i]);
        const double next = i + 1 < count ? tempo_frame_of_seconds(curves, beat_seconds[i + 1])
                                          : f + (i > 0 ? f - tempo_frame_of_seconds(curves, beat_seconds[i - 1]) : 1);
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
    for (std::size_t i = 1; i < count; ++i) change[i] = chroma_turn(chroma[i - 1], chroma[i]);
    if (count > 0) change[0] = count > 1 ? change[1] : 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::array<double, 12> before{}, after{};
        for (std::size_t d = 1; d <= 2 && d <= i; ++d)
            for (std::size_t p = 0; p < 12; ++p) before[p] += chroma[i - d][p];
        for (std::size_t d = 0; d < 2 && i + d < count; ++d)
            for (std::size_t p = 0; p < 12; ++p) after[p] += chroma[i + d][p];
        novelty[i] = chroma_turn(before, after);
    }
    standardise(change);
    standardise(low);
    standardise(whole);
    standardise(novelty);
    BeatAccents out;
    out.accent.resize(count);
    for (std::size_t i = 0; i < count; ++i) out.accent[i] = change[i] + 1.0 * low[i];
    out.novelty = std::move(novelty);
    out.whole = std::move(whole);
    return out;
}

// How well a bar of n beats from beat i stands out: its downbeat's accent over the mean of its
// other beats', and a quarter of the same in the whole flux, in a bar of four only against the
// bar's middle (the backbeat, a snare or clap on 2 and 4, is loud and no downbeat).
double bar_contrast(const std::vector<double>& accent, const std::vector<double>& whole, std::size_t i, int n) {
    double others = 0, whole_others = 0;
    for (int p = 1; p < n; ++p) {
        others += accent[i + static_cast<std::size_t>(p)] / (n - 1);
        whole_others += whole[i + static_cast<std::size_t>(p)] / (n - 1);
    }
    const double whole_against = n == 4 ? whole[i + 2] : whole_others;
    return accent[i] - others + 0.25 * (whole[i] - whole_against);
}

// Each beat's rhythm: the flux, the low band's and the high band's in twelve parts of the beat
// (eighths, swung eighths and sixteenths each fall in one), the peak in each, over each curve's
// mean: a kick and a snare on one beat or the other differ in the bands, if not in the whole.
constexpr std::size_t beat_parts = 12;
using BeatPattern = std::array<double, 3 * beat_parts>;

std::vector<BeatPattern> beat_patterns(const TempoOnsetCurves& curves, const std::vector<double>& beat_seconds) {
    const auto mean_of = [](const std::vector<float>& x) {
        double sum = 0;
        for (const float v : x) sum += v;
        return x.empty() ? 1.0 : std::max(sum / static_cast<double>(x.size()), 1e-9);
    };
    const double flux_mean = mean_of(curves.flux), low_mean = mean_of(curves.low_flux), high_mean = mean_of(curves.high_flux);
    std::vector<BeatPattern> patterns(beat_seconds.size(), BeatPattern{});
    for (std::size_t i = 0; i + 1 < beat_seconds.size(); ++i) {
        const double from = tempo_frame_of_seconds(curves, beat_seconds[i]);
        const double step = (tempo_frame_of_seconds(curves, beat_seconds[i + 1]) - from) / beat_parts;
        for (std::size_t p = 0; p < beat_parts; ++p) {
            // Each part centred on its time, so that a hit on the beat falls in part 0.
            const double lo = from + (static_cast<double>(p) - 0.5) * step, hi = lo + step;
            patterns[i][p] = peak_between(curves.flux, lo, hi) / flux_mean;
            patterns[i][beat_parts + p] = peak_between(curves.low_flux, lo, hi) / low_mean;
            patterns[i][2 * beat_parts + p] = peak_between(curves.high_flux, lo, hi) / high_mean;
        }
    }
    if (patterns.size() > 1) patterns.back() = patterns[patterns.size() - 2];
    return patterns;
}

// How unlike two beats' rhythms are, 0 (alike) to 1.
double pattern_distance(const BeatPattern& a, const BeatPattern& b) {
    double differ = 0, sum = 0;
    for (std::size_t p = 0; p < a.size(); ++p) {
        differ += std::abs(a[p] - b[p]);
        sum += a[p] + b[p];
    }
    return sum > 0 ? differ / sum : 0;
}

}  // namespace

TempoBars tempo_find_bars(const TempoOnsetCurves& curves, const std::vector<TempoBeat>& beats, std::size_t from,
                          std::size_t to) {
    TempoBars bars;
    to = std::min(to, beats.size());
    if (to < from + 8) return bars;
    const std::size_t count = to - from;
    std::vector<double> seconds(count);
    for (std::size_t i = 0; i < count; ++i) seconds[i] = beats[from + i].seconds;
    const BeatAccents a = accents_at(curves, seconds);
    bars.contrast = -1e9;
    bars.runner_up = -1e9;
    for (const int n : {3, 4}) {
        for (int phase = 0; phase < n; ++phase) {
            // The mean of the bars' contrasts, each position's beats counted over the whole range
            // (the last bar may be cut short).
            const auto mean_at = [&](const std::vector<double>& v, int position) {
                double sum = 0;
                std::size_t k = 0;
                for (std::size_t i = static_cast<std::size_t>(position); i < count; i += static_cast<std::size_t>(n)) {
                    sum += v[i];
                    ++k;
                }
                return k ? sum / static_cast<double>(k) : 0.0;
            };
            double others = 0, whole_others = 0;
            for (int p = 0; p < n; ++p) {
                if (p == phase) continue;
                others += mean_at(a.accent, p) / (n - 1);
                whole_others += mean_at(a.whole, p) / (n - 1);
            }
            const double whole_against = n == 4 ? mean_at(a.whole, (phase + 2) % n) : whole_others;
            const double contrast = mean_at(a.accent, phase) - others + 0.25 * (mean_at(a.whole, phase) - whole_against);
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

std::vector<TempoMetre> tempo_find_metres(const TempoOnsetCurves& curves, const std::vector<double>& beat_seconds) {
    const std::size_t count = beat_seconds.size();
    if (count < 8) return {};
    const BeatAccents a = accents_at(curves, beat_seconds);
    constexpr std::array<int, 2> metres{3, 4};
    const double none = -std::numeric_limits<double>::infinity();
    // recur[i][m]: how much more alike beat i's rhythm is to the beats a bar of metres[m] before
    // and after it than to those a bar of the other metre away (the mean of the two sides).
    const std::vector<BeatPattern> patterns = beat_patterns(curves, beat_seconds);
    std::vector<std::array<double, 2>> recur(count, {0, 0});
    for (std::size_t i = 0; i < count; ++i) {
        double sum = 0, sides = 0;
        if (i >= 4) {
            sum += pattern_distance(patterns[i], patterns[i - 4]) - pattern_distance(patterns[i], patterns[i - 3]);
            ++sides;
        }
        if (i + 4 < count) {
            sum += pattern_distance(patterns[i], patterns[i + 4]) - pattern_distance(patterns[i], patterns[i + 3]);
            ++sides;
        }
        const double three = sides > 0 ? sum / sides : 0;
        recur[i] = {three, -three};
    }
    // A bar's score: its contrast on the chroma's novelty and the whole flux, and its beats' rhythm
    // a bar apart, each weighed by its beats (so that a parse sums to the beats' count times the
    // mean, for bars of three and of four alike). The weight and the change's cost, in the units
    // of one beat's standardised contrast, give the same paths on scripts/tempo-figures' songs
    // over a wide range (recurrence 20 to 40, cost 16 to 24): no change in the songs that have
    // none. Real pieces need the test of clear evidence below as well.
    const auto bar_score = [&](std::size_t j, std::size_t m) {
        const auto n = static_cast<std::size_t>(metres[m]);
        double score = static_cast<double>(n) * bar_contrast(a.novelty, a.whole, j, metres[m]);
        for (std::size_t k = j; k < j + n; ++k) score += recurrence_weight * recur[k][m];
        return score;
    };
    // best[j][m]: the most that bar lines up to one at beat j make, the bar before it of
    // metres[m]; came[j][m] the metre of the bar before that (-1: it is the first bar, whose line
    // lies within the first four beats).
    std::vector<std::array<double, 2>> best(count + 1, {none, none});
    std::vector<std::array<int, 2>> came(count + 1, {-1, -1});
    for (std::size_t j = 0; j < count; ++j) {
        for (std::size_t m = 0; m < metres.size(); ++m) {
            const auto n = static_cast<std::size_t>(metres[m]);
            if (j + n > count) continue;
            const double score = bar_score(j, m);
            std::array<double, 2>& to = best[j + n];
            if (j < 4 && score > to[m]) {
                to[m] = score;
                came[j + n][m] = -1;
            }
            for (std::size_t p = 0; p < metres.size(); ++p) {
                if (best[j][p] == none) continue;
                const double total = best[j][p] + score - (p == m ? 0 : metre_change_cost);
                if (total > to[m]) {
                    to[m] = total;
                    came[j + n][m] = static_cast<int>(p);
                }
            }
        }
    }
    // The last bar line within three beats of the end (the beats after it weigh nothing).
    std::size_t end = 0, metre = 0;
    double most = none;
    for (std::size_t j = count - 3; j <= count; ++j)
        for (std::size_t m = 0; m < metres.size(); ++m)
            if (best[j][m] > most) {
                most = best[j][m];
                end = j;
                metre = m;
            }
    if (most == none) return {};
    std::vector<std::pair<std::size_t, std::size_t>> bar_lines;  // each bar's first beat and metre, the last first
    for (std::size_t j = end;;) {
        const std::size_t from = j - static_cast<std::size_t>(metres[metre]);
        bar_lines.push_back({from, metre});
        const int before = came[j][metre];
        if (before < 0) break;
        j = from;
        metre = static_cast<std::size_t>(before);
    }
    std::reverse(bar_lines.begin(), bar_lines.end());
    std::vector<TempoMetre> found;
    std::vector<std::size_t> metre_index;
    for (const auto& [from, m] : bar_lines) {
        if (found.empty() || metre_index.back() != m) {
            found.push_back({from, metres[m], 0, 0, 0, 0});
            metre_index.push_back(m);
        }
        ++found.back().bars;
    }
    // A single bar at either end is the edge's, not a metre: the bars next to it go on over it.
    if (found.size() > 1 && found.back().bars < 2) {
        found.pop_back();
        metre_index.pop_back();
    }
    if (found.size() > 1 && found.front().bars < 2) {
        found.erase(found.begin());
        metre_index.erase(metre_index.begin());
    }
    // Each section's contrast against the best other metre's or downbeat's over its beats, on the
    // accents the whole piece's downbeat is found by, and its rhythm's recurrence.
    for (std::size_t s = 0; s < found.size(); ++s) {
        TempoMetre& section = found[s];
        const std::size_t from = section.from_beat;
        const std::size_t to = s + 1 < found.size() ? found[s + 1].from_beat : std::min(count, from + static_cast<std::size_t>(section.bars * section.beats_per_bar));
        section.runner_up = none;
        for (const int n : metres) {
            for (int phase = 0; phase < n; ++phase) {
                double sum = 0;
                std::size_t k = 0;
                for (std::size_t i = from + static_cast<std::size_t>(phase); i + static_cast<std::size_t>(n) <= to; i += static_cast<std::size_t>(n)) {
                    sum += bar_contrast(a.accent, a.whole, i, n);
                    ++k;
                }
                if (k == 0) continue;
                const double mean = sum / static_cast<double>(k);
                if (n == section.beats_per_bar && phase == 0) section.contrast = mean;
                else section.runner_up = std::max(section.runner_up, mean);
            }
        }
        if (section.runner_up == none) section.runner_up = 0;
        for (std::size_t i = from; i < to; ++i) section.recurrence += recur[i][metre_index[s]] / static_cast<double>(to - from);
    }
    // Where the metre changes, every section must show its metre clearly, by its rhythm or by its
    // downbeats; else the whole piece's metre stands. On real pieces the path finds long
    // stretches whose rhythm leans a little one way (under 3.5 points) with no clear downbeat
    // (under 0.9 over the next best), while the metre changes of scripts/tempo-figures' songs
    // show one or the other beyond these.
    if (found.size() > 1)
        for (const TempoMetre& section : found)
            if (section.recurrence < clear_recurrence && section.contrast - section.runner_up < clear_contrast) return {};
    return found;
}
