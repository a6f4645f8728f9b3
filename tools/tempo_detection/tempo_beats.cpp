#include "tools/tempo_detection/tempo_beats.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

constexpr double slowest_bpm = 55;
constexpr double fastest_bpm = 200;
// The low band's share in the tracker's curve: the kick drum and the bass mark the beat where
// the hi-hats between them are as loud.
constexpr float low_weight = 0.5f;

// The autocorrelation between whole lags; 0 outside them.
double at(const std::vector<double>& r, double lag) {
    if (!(lag >= 0) || lag + 1 >= static_cast<double>(r.size())) return 0;
    const auto i = static_cast<std::size_t>(lag);
    const double f = lag - static_cast<double>(i);
    return r[i] * (1 - f) + r[i + 1] * f;
}

// Autocorrelation of x[from, to) at lags 0 .. max_lag, each normalised by its overlap.
std::vector<double> autocorrelation(const std::vector<float>& x, std::size_t from, std::size_t to, std::size_t max_lag) {
    std::vector<double> r(max_lag + 1, 0.0);
    for (std::size_t lag = 0; lag <= max_lag && from + lag < to; ++lag) {
        double sum = 0;
        for (std::size_t i = from; i + lag < to; ++i) sum += static_cast<double>(x[i]) * x[i + lag];
        r[lag] = sum / static_cast<double>(to - from - lag);
    }
    return r;
}

// The comb's response to a period: the autocorrelation at its first four multiples, each the
// highest within a frame's reach either side of it.
double comb(const std::vector<double>& r, double period) {
    double sum = 0;
    for (int m = 1; m <= 4; ++m) {
        const double lag = m * period;
        sum += std::max({at(r, lag - 1), at(r, lag), at(r, lag + 1)});
    }
    return sum;
}

// The period with the comb's strongest response in [low, high] frames, to a quarter frame, with
// a broad preference for periods near 120 beats a minute; 0 when none responds.
double best_period(const std::vector<double>& r, double low, double high, double fps) {
    double best = 0, best_score = 0;
    for (double p = low; p <= high; p += 0.25) {
        const double octaves = std::log2(60 * fps / p / 120);
        const double score = comb(r, p) * std::exp(-0.5 * octaves * octaves / (1.2 * 1.2));
        if (score > best_score) {
            best_score = score;
            best = p;
        }
    }
    return best;
}

double peak_near(const std::vector<float>& o, double frame, int reach) {
    const auto centre = static_cast<std::ptrdiff_t>(std::lround(frame));
    float best = 0;
    for (std::ptrdiff_t i = centre - reach; i <= centre + reach; ++i)
        if (i >= 0 && i < static_cast<std::ptrdiff_t>(o.size())) best = std::max(best, o[static_cast<std::size_t>(i)]);
    return best;
}

// The tracker along a period curve (frames a beat, per frame); beats as frames.
std::vector<std::size_t> dynamic_beats(const std::vector<float>& o, const std::vector<float>& period) {
    const std::size_t n = o.size();
    std::vector<double> score(n, 0.0);
    std::vector<std::ptrdiff_t> back(n, -1);
    // Ellis's tightness, for a curve in units of its spread.
    constexpr double tightness = 100;
    for (std::size_t t = 0; t < n; ++t) {
        const double p = period[t];
        const auto from = static_cast<std::ptrdiff_t>(t) - static_cast<std::ptrdiff_t>(std::lround(2 * p));
        const auto to = static_cast<std::ptrdiff_t>(t) - static_cast<std::ptrdiff_t>(std::lround(p / 2));
        double best = 0;
        std::ptrdiff_t best_tau = -1;
        for (std::ptrdiff_t tau = std::max<std::ptrdiff_t>(0, from); tau <= to; ++tau) {
            const double l = std::log(static_cast<double>(static_cast<std::ptrdiff_t>(t) - tau) / p);
            const double s = score[static_cast<std::size_t>(tau)] - tightness * l * l;
            if (s > best) {
                best = s;
                best_tau = tau;
            }
        }
        score[t] = o[t] + best;
        back[t] = best_tau;
    }
    if (n == 0) return {};
    // The chain ends at the best score within the last period.
    const auto last_period = static_cast<std::size_t>(std::lround(period.back()));
    std::size_t end = n - 1;
    for (std::size_t t = n - std::min(n, last_period + 1); t < n; ++t)
        if (score[t] > score[end]) end = t;
    std::vector<std::size_t> beats;
    for (std::ptrdiff_t t = static_cast<std::ptrdiff_t>(end); t >= 0; t = back[static_cast<std::size_t>(t)])
        beats.push_back(static_cast<std::size_t>(t));
    std::reverse(beats.begin(), beats.end());
    return beats;
}

// The period a frame expects: the comb's strongest response within a ratio of the global period,
// over eight seconds around it, every two seconds, median-smoothed over five and held between.
std::vector<float> local_periods(const std::vector<float>& o, double period, double fps) {
    const std::size_t n = o.size();
    const auto half_window = static_cast<std::size_t>(4 * fps);
    const auto step = static_cast<std::size_t>(2 * fps);
    const double low = std::max(period / 1.45, 60 * fps / 260), high = period * 1.45;
    std::vector<double> centres, found;
    for (std::size_t c = 0; c < n || centres.empty(); c += step) {
        const std::size_t from = c > half_window ? c - half_window : 0, to = std::min(n, c + half_window);
        const auto max_lag = static_cast<std::size_t>(std::ceil(4 * high + 2));
        double p = period;
        if (to > from + max_lag / 2) {
            const std::vector<double> r = autocorrelation(o, from, to, max_lag);
            double best = 0;
            for (double q = low; q <= high; q += 0.25) {
                const double s = comb(r, q);
                if (s > best) {
                    best = s;
                    p = q;
                }
            }
        }
        centres.push_back(static_cast<double>(c));
        found.push_back(p);
        if (c >= n) break;
    }
    std::vector<double> smooth(found.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        std::vector<double> w;
        for (std::size_t j = i >= 2 ? i - 2 : 0; j <= std::min(found.size() - 1, i + 2); ++j) w.push_back(found[j]);
        std::nth_element(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(w.size() / 2), w.end());
        smooth[i] = w[w.size() / 2];
    }
    std::vector<float> per_frame(n);
    for (std::size_t t = 0; t < n; ++t) {
        const std::size_t i = std::min(smooth.size() - 1, (t + step / 2) / step);
        per_frame[t] = static_cast<float>(smooth[i]);
    }
    return per_frame;
}

struct LevelShape {
    double beats = 0;        // the mean strength at the beats
    double halves = 0;       // midway between them
    double low_beats = 0, low_halves = 0;  // the same in the low band (kick drum, bass)
    double weaker_parity = 0, stronger_parity = 0;  // of every other beat
};

LevelShape level_shape(const std::vector<float>& o, const std::vector<float>& low, const std::vector<std::size_t>& beats) {
    LevelShape shape;
    if (beats.size() < 8) return shape;
    double parity[2] = {0, 0};
    for (std::size_t i = 0; i + 1 < beats.size(); ++i) {
        const double b = peak_near(o, static_cast<double>(beats[i]), 2);
        shape.beats += b;
        parity[i % 2] += b;
        shape.halves += peak_near(o, 0.5 * static_cast<double>(beats[i] + beats[i + 1]), 2);
        shape.low_beats += peak_near(low, static_cast<double>(beats[i]), 2);
        shape.low_halves += peak_near(low, 0.5 * static_cast<double>(beats[i] + beats[i + 1]), 2);
    }
    const double count = static_cast<double>(beats.size() - 1);
    shape.beats /= count;
    shape.halves /= count;
    shape.low_beats /= count;
    shape.low_halves /= count;
    shape.weaker_parity = std::min(parity[0], parity[1]);
    shape.stronger_parity = std::max(parity[0], parity[1]);
    return shape;
}

// A curve above its mean over 0.1 s either side, in units of its spread.
std::vector<float> above_local_mean(const std::vector<float>& x, double frames_per_second) {
    std::vector<float> o(x.size(), 0.0f);
    if (x.empty()) return o;
    const auto around = static_cast<std::ptrdiff_t>(std::max(1.0, std::round(0.1 * frames_per_second)));
    std::vector<double> prefix(x.size() + 1, 0.0);
    for (std::size_t i = 0; i < x.size(); ++i) prefix[i + 1] = prefix[i] + x[i];
    const auto n = static_cast<std::ptrdiff_t>(x.size());
    double squares = 0;
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        const std::ptrdiff_t lo = std::max<std::ptrdiff_t>(0, i - around), hi = std::min(n, i + around + 1);
        const double local = (prefix[static_cast<std::size_t>(hi)] - prefix[static_cast<std::size_t>(lo)]) / static_cast<double>(hi - lo);
        const float v = std::max(0.0f, static_cast<float>(x[static_cast<std::size_t>(i)] - local));
        o[static_cast<std::size_t>(i)] = v;
        squares += static_cast<double>(v) * v;
    }
    const double spread = std::sqrt(squares / static_cast<double>(n));
    if (spread > 0)
        for (float& v : o) v = static_cast<float>(v / spread);
    return o;
}

}  // namespace

std::vector<float> tempo_beat_curve(const TempoOnsetCurves& curves) {
    std::vector<float> o = above_local_mean(curves.flux, curves.frames_per_second);
    const std::vector<float> low = above_local_mean(curves.low_flux, curves.frames_per_second);
    for (std::size_t i = 0; i < o.size() && i < low.size(); ++i) o[i] += low_weight * low[i];
    return o;
}

double tempo_beat_period(const TempoOnsetCurves& curves) {
    const double fps = curves.frames_per_second;
    const std::vector<float> o = tempo_beat_curve(curves);
    const std::vector<float> low_band = above_local_mean(curves.low_flux, fps);
    const double low = 60 * fps / 240, high = 60 * fps / 50;
    if (o.size() < static_cast<std::size_t>(8 * high)) return 0;
    const std::vector<double> r = autocorrelation(o, 0, o.size(), static_cast<std::size_t>(std::ceil(4 * high + 2)));
    double period = best_period(r, low, high, fps);
    if (period <= 0) return 0;
    // A pulse at all: the autocorrelation at the period above its median over the periods, as a
    // share of the curve's power (noise and sounds without a beat stay near 0; music with a beat
    // measured 0.1 to 0.8 here).
    std::vector<double> lags(r.begin() + static_cast<std::ptrdiff_t>(low), r.begin() + static_cast<std::ptrdiff_t>(high));
    std::nth_element(lags.begin(), lags.begin() + static_cast<std::ptrdiff_t>(lags.size() / 2), lags.end());
    if (!(r[0] > 0) || (at(r, period) - lags[lags.size() / 2]) / r[0] < 0.05) return 0;
    // The metrical level: halve while the half-beats are about as strong as the beats (or as
    // strong in the low band: a kick on every beat of the faster level); double
    // while every other beat is much weaker (under 0.4) than the rest, when the doubled level's own
    // half-beats (these weaker beats) are weaker than its beats; within the tempo range.
    const auto shape_of = [&](double p) {
        return level_shape(o, low_band, dynamic_beats(o, std::vector<float>(o.size(), static_cast<float>(p))));
    };
    // A level met again ends the search at the one of those met whose beats stand out most from
    // their half-beats (a sparse piece may look both too fast and too slow).
    std::vector<std::pair<double, double>> met;  // period, beats over half-beats
    for (int round = 0; round < 6; ++round) {
        const bool again = std::any_of(met.begin(), met.end(), [&](const auto& m) { return std::abs(m.first / period - 1) < 0.02; });
        if (again) {
            period = std::max_element(met.begin(), met.end(), [](const auto& a, const auto& b) { return a.second < b.second; })->first;
            break;
        }
        const LevelShape shape = shape_of(period);
        met.emplace_back(period, shape.beats / std::max(shape.halves, 1e-9));
        const double bpm = 60 * fps / period;
        if (bpm * 2 <= fastest_bpm && (shape.halves >= 0.6 * shape.beats || shape.low_halves >= 0.75 * shape.low_beats)) {
            period = best_period(r, period / 2 - 2, period / 2 + 2, fps);
            continue;
        }
        if (bpm > fastest_bpm || (bpm / 2 >= slowest_bpm && shape.weaker_parity < 0.4 * shape.stronger_parity)) {
            const double doubled = best_period(r, period * 2 - 3, period * 2 + 3, fps);
            const LevelShape slower = shape_of(doubled);
            if (bpm > fastest_bpm || slower.halves < 0.4 * slower.beats) {
                period = doubled;
                continue;
            }
        }
        break;
    }
    return period / fps;
}

std::vector<TempoBeat> tempo_track_beats(const TempoOnsetCurves& curves, double period_seconds) {
    const double fps = curves.frames_per_second;
    const std::vector<float> o = tempo_beat_curve(curves);
    if (period_seconds <= 0 || o.empty()) return {};
    const std::vector<float> periods = local_periods(o, period_seconds * fps, fps);
    const std::vector<std::size_t> frames = dynamic_beats(o, periods);
    std::vector<TempoBeat> beats;
    beats.reserve(frames.size());
    // Each beat onto the strongest onset within 40 ms (or a sixth of a beat) of it.
    for (const std::size_t f : frames) {
        const double seconds = tempo_seconds_of_frame(curves, static_cast<double>(f));
        const double reach = std::min(0.04, periods[f] / fps / 6);
        const auto first = std::lower_bound(curves.onsets.begin(), curves.onsets.end(), seconds - reach,
                                            [](const TempoOnset& a, double s) { return a.seconds < s; });
        TempoBeat beat{seconds, 0, false};
        for (auto it = first; it != curves.onsets.end() && it->seconds <= seconds + reach; ++it) {
            if (it->strength > beat.strength) {
                beat.seconds = it->seconds;
                beat.strength = it->strength;
                beat.on_onset = true;
            }
        }
        beats.push_back(beat);
    }
    return beats;
}
