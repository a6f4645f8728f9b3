// The tempo detection's stages in order (tempo_detection.h). Sections:
//   [SECTION] The lines' sections: one wherever the tempo or the metre changes
//   [SECTION] The detection: beats, stretches, bars, the grid's fit, its simplest form, the intro,
//             the metre's changes, how sure each line is, where the music has no steady beat
//   [SECTION] Music files: decoded a chunk at a time into the onset curves
#include "tools/tempo_detection/tempo_detection.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/music_source.h"
#include "tools/tempo_detection/tempo_bars.h"
#include "tools/tempo_detection/tempo_beats.h"
#include "tools/tempo_detection/tempo_changes.h"
#include "tools/tempo_detection/tempo_fit.h"
#include "tools/tempo_detection/tempo_metres.h"
#include "tools/tempo_detection/tempo_onsets.h"

namespace {

constexpr long decode_rate = 44100;
constexpr double longest_music_seconds = 3600;

// [SECTION] The lines' sections

// A section wherever the tempo or the metre changes, or both, to the last beat of the steady music.
std::vector<TempoFoundSection> found_sections(const TempoFit& fit, const TempoMetreMap& metre_map, double last_beat_seconds) {
    std::vector<std::int64_t> changes;
    for (const TempoFitSection& f : fit.sections) changes.push_back(f.from_beat);
    for (const TempoMetreFrom& m : metre_map) changes.push_back(m.beat);
    std::sort(changes.begin(), changes.end());
    changes.erase(std::unique(changes.begin(), changes.end()), changes.end());
    std::vector<TempoFoundSection> sections;
    for (const std::int64_t beat : changes) {
        std::size_t t = 0;
        while (t + 1 < fit.sections.size() && fit.sections[t + 1].from_beat <= beat) ++t;
        const TempoFitSection& f = fit.sections[t];
        const TempoMetreFrom& metre = tempo_metre_at(metre_map, beat);
        TempoFoundSection section;
        section.from_bar = tempo_bar_of_line(metre_map, beat);
        section.bpm = f.bpm;
        section.decimals = f.decimals;
        section.beats_per_bar = metre.found.beats_per_bar;
        section.from_seconds = tempo_fit_seconds(fit, beat);
        section.fitted_bpm = f.fitted_bpm;
        section.bpm_spread = f.bpm_spread;
        if (metre.beat == beat && beat > 0) {
            section.metre_changes = true;
            section.metre_contrast = metre.found.contrast;
            section.metre_runner_up = metre.found.runner_up;
            section.metre_recurrence = metre.found.recurrence;
        }
        sections.push_back(section);
    }
    for (std::size_t s = 0; s < sections.size(); ++s)
        sections[s].to_seconds = s + 1 < sections.size() ? sections[s + 1].from_seconds : last_beat_seconds;
    return sections;
}

}  // namespace

// [SECTION] The detection

TempoDetection tempo_detect(const float* samples, std::size_t count, long rate_hz) {
    return tempo_detect_curves(tempo_onset_curves(samples, count, rate_hz),
                               rate_hz > 0 ? static_cast<double>(count) / static_cast<double>(rate_hz) : 0);
}

TempoDetection tempo_detect_curves(const TempoOnsetCurves& curves, double music_seconds) {
    TempoDetection found;
    found.music_seconds = music_seconds;
    const double period = tempo_beat_period(curves);
    if (period <= 0) {
        found.why_not = "no beat: the music is too short (it takes some ten seconds), too quiet, or has no pulse";
        return found;
    }
    const std::vector<TempoBeat> beats = tempo_track_beats(curves, period);
    const std::vector<TempoStretch> stretches = tempo_split_stretches(beats);
    std::size_t first = stretches.size(), last = 0;
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        if (!stretches[i].steady) continue;
        first = std::min(first, i);
        last = i;
    }
    if (first == stretches.size()) {
        found.why_not = "no stretch of the music holds a steady beat";
        return found;
    }
    const std::vector<bool> use = tempo_fitting_beats(beats);
    // The beats' numbers: counted on within the steady music; across a stretch with no steady
    // beat (where the tracker may have skipped or doubled one) from the beat before it in the
    // tempo before it.
    std::vector<std::int64_t> number(beats.size());
    for (std::size_t b = 0; b < beats.size(); ++b) number[b] = static_cast<std::int64_t>(b);
    // A stretch whose beats fall between the beats of the steady music before it (the tracker
    // followed the off-beats for a while) takes no part: the longer of the two holds the phase.
    std::vector<bool> steady(stretches.size());
    for (std::size_t i = 0; i < stretches.size(); ++i) steady[i] = stretches[i].steady;
    std::size_t held = first;
    for (std::size_t i = first + 1; i <= last; ++i) {
        if (!steady[i]) continue;
        std::size_t previous = stretches[held].end_beat - 1;  // the last fitting beat of the steady music before
        while (previous > stretches[held].first_beat && !use[previous]) --previous;
        std::size_t next = stretches[i].first_beat;
        while (next + 1 < stretches[i].end_beat && !use[next]) ++next;
        const double period_before = stretches[held].seconds_a_beat;
        if (!(period_before > 0)) continue;
        const double beats_between = (beats[next].seconds - beats[previous].seconds) / period_before;
        const double slip = std::abs(beats_between - std::round(beats_between));
        if (slip > 0.25) {
            const bool keep_new = stretches[i].end_beat - stretches[i].first_beat > stretches[held].end_beat - stretches[held].first_beat;
            steady[keep_new ? held : i] = false;
            if (!keep_new) continue;
            held = i;
            continue;
        }
        const auto expected = number[previous] + static_cast<std::int64_t>(std::llround(beats_between));
        const std::int64_t shift = expected - number[next];
        for (std::size_t b = next; b < beats.size(); ++b) number[b] += shift;
        for (std::size_t b = stretches[i].first_beat; b < next; ++b) number[b] = number[next] - static_cast<std::int64_t>(next - b);
        held = i;
    }
    first = stretches.size();
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        if (!steady[i]) continue;
        first = std::min(first, i);
        last = i;
    }
    const TempoBars bars = tempo_find_bars(curves, beats, stretches[first].first_beat, stretches[last].end_beat);
    found.downbeat_contrast = bars.contrast;
    found.downbeat_runner_up = bars.runner_up;
    const auto metre = static_cast<std::size_t>(bars.beats_per_bar);

    // Bar 0: the first downbeat at or after the first beat on an onset of the steady music (a
    // pickup before it lies in bar -1).
    std::size_t onset_beat = stretches[first].first_beat;
    while (onset_beat + 1 < stretches[first].end_beat && !use[onset_beat]) ++onset_beat;
    std::size_t bar0 = onset_beat;
    while ((bar0 + metre - bars.first_downbeat % metre) % metre != 0) ++bar0;

    // A section from each later steady stretch's first beat, on the bar line nearest to it; the
    // stretches between with no steady beat are bridged by the tempo before them (the fit of the
    // beats after them finds the change if there is one).
    std::vector<std::int64_t> starts{0};
    std::vector<int> metres{bars.beats_per_bar};
    for (std::size_t i = first + 1; i <= last; ++i) {
        if (!steady[i]) continue;
        const double bar = std::round(static_cast<double>(number[stretches[i].first_beat] - number[bar0]) / bars.beats_per_bar);
        const auto beat = static_cast<std::int64_t>(bar) * bars.beats_per_bar;
        if (beat <= starts.back()) continue;
        starts.push_back(beat);
        metres.push_back(bars.beats_per_bar);
    }
    std::vector<TempoFitBeat> fit_beats;
    for (std::size_t i = first; i <= last; ++i) {
        if (!steady[i]) continue;
        for (std::size_t b = stretches[i].first_beat; b < stretches[i].end_beat; ++b)
            if (use[b]) fit_beats.push_back({number[b] - number[bar0], beats[b].seconds, 1});
    }
    TempoFit fit = tempo_fit_grid(fit_beats, starts, metres);
    // Each change on the bar, of the two either side of where the stretches meet, that fits best.
    for (std::size_t s = 1; s < starts.size(); ++s) {
        const std::int64_t around = starts[s];
        std::int64_t best_start = around;
        double best = tempo_fit_misfit(fit, fit_beats);
        for (std::int64_t bars_off = -2; bars_off <= 2; ++bars_off) {
            const std::int64_t candidate = around + bars_off * metres[s];
            if (bars_off == 0 || candidate <= starts[s - 1] || (s + 1 < starts.size() && candidate >= starts[s + 1])) continue;
            std::vector<std::int64_t> tried = starts;
            tried[s] = candidate;
            const TempoFit other = tempo_fit_grid(fit_beats, tried, metres);
            if (other.sections.empty()) continue;
            const double m = tempo_fit_misfit(other, fit_beats);
            if (m < best) {
                best = m;
                best_start = candidate;
            }
        }
        starts[s] = best_start;
        fit = tempo_fit_grid(fit_beats, starts, metres);
    }
    const auto simplify = [&]() {
        while (fit.sections.size() > 1 &&
               (tempo_merge_alike_sections(starts, metres, fit) || tempo_drop_needless_change(starts, metres, fit_beats, curves.onsets, fit)))
            fit = tempo_fit_grid(fit_beats, starts, metres);
    };
    simplify();
    // Then the onsets themselves, twice: on each beat of the grid fitted so far over the steady
    // music, the strongest onset within reach of it, and the grid fitted again to those.
    if (!fit.sections.empty()) {
        const std::int64_t from_beat = fit_beats.front().beat, to_beat = fit_beats.back().beat;
        for (int round = 0; round < 2; ++round) {
            std::vector<TempoFitBeat> picked;
            for (std::int64_t b = from_beat; b <= to_beat; ++b) {
                const double t = tempo_fit_seconds(fit, b);
                const double reach = std::min(0.035, (tempo_fit_seconds(fit, b + 1) - t) / 6);
                const TempoOnset* best = nullptr;
                for (auto it = std::lower_bound(curves.onsets.begin(), curves.onsets.end(), t - reach,
                                                [](const TempoOnset& o, double x) { return o.seconds < x; });
                     it != curves.onsets.end() && it->seconds <= t + reach; ++it)
                    if (!best || it->strength > best->strength) best = &*it;
                if (best) picked.push_back({b, best->seconds, static_cast<double>(best->strength)});
            }
            if (picked.size() < 8) break;
            const TempoFit refit = tempo_fit_grid(picked, starts, metres);
            if (refit.sections.empty()) break;
            fit = refit;
            fit_beats = std::move(picked);
        }
        simplify();
    }
    if (fit.sections.empty()) {
        found.why_not = "the beats found do not fit a grid";
        return found;
    }
    // The simplest grid that the music allows: one tempo over all of it, searched over the
    // onsets themselves within 1 % of each tempo found, taken when it meets nearly as much onset
    // strength (97 %) as the sections do, or more than the one section found (beats picked
    // wrongly pull a least-squares fit; the onsets' histogram is not pulled). Bar 0 stays on the
    // downbeat found.
    {
        const double from = tempo_fit_seconds(fit, fit_beats.front().beat) - 0.03;
        const double to = tempo_fit_seconds(fit, fit_beats.back().beat) + 0.03;
        // Each onset weighs as the tracker's curve does there, the low band's kick and bass with it.
        const std::vector<float> curve = tempo_beat_curve(curves);
        std::vector<TempoOnset> weighed = curves.onsets;
        for (TempoOnset& o : weighed) {
            const double frame = tempo_frame_of_seconds(curves, o.seconds);
            float peak = 0;
            for (auto f = static_cast<std::ptrdiff_t>(std::floor(frame)) - 1; f <= static_cast<std::ptrdiff_t>(std::ceil(frame)) + 1; ++f)
                if (f >= 0 && f < static_cast<std::ptrdiff_t>(curve.size())) peak = std::max(peak, curve[static_cast<std::size_t>(f)]);
            o.strength = peak;
        }
        TempoSingleGrid single;
        for (const TempoFitSection& section : fit.sections) {
            const TempoSingleGrid near = tempo_best_single_grid(weighed, from, to, section.fitted_bpm * 0.99, section.fitted_bpm * 1.01);
            if (near.support > single.support) single = near;
        }
        const double sections_support = tempo_onset_support(fit, weighed, from, to);
        const bool simpler = fit.sections.size() > 1 && single.support >= 0.97 * sections_support;
        const bool better = fit.sections.size() == 1 && single.support > 1.03 * sections_support;
        if (single.bpm > 0 && (simpler || better)) {
            const double period = 60 / single.bpm;
            const double bar0 = single.a_beat_seconds + std::round((fit.offset_seconds - single.a_beat_seconds) / period) * period;
            std::vector<TempoFitBeat> picked;
            for (const TempoOnset& o : curves.onsets) {
                if (o.seconds < from || o.seconds > to) continue;
                const double beat = (o.seconds - bar0) / period;
                if (std::abs(beat - std::round(beat)) * period <= 0.02)
                    picked.push_back({static_cast<std::int64_t>(std::llround(beat)), o.seconds, static_cast<double>(o.strength)});
            }
            const TempoFit one = tempo_fit_grid(picked, {0}, {metres.front()});
            if (!one.sections.empty()) {
                fit = one;
                fit_beats = std::move(picked);
                starts = {0};
                metres = {metres.front()};
            }
        }
    }
    // The grid back to the music's entrance, whole bars at a time, when the onsets before bar 0
    // lie on its beats (an intro in time, only quieter) or seven in ten on its sixteenths (an
    // arpeggio over pads that swell in too slowly to mark an onset: then the entrance is the
    // first sound), not when they fall anywhere (a free intro).
    if (!curves.onsets.empty()) {
        const double beat_seconds = 60 / fit.sections.front().bpm;
        const double bar_seconds = beat_seconds * bars.beats_per_bar;
        double earliest = curves.onsets.front().seconds;
        std::size_t before = 0, on_grid = 0, on_sixteenths = 0;
        for (const TempoOnset& o : curves.onsets) {
            if (o.seconds >= fit.offset_seconds - 0.03) break;
            ++before;
            const double beat = (o.seconds - fit.offset_seconds) / beat_seconds;
            on_grid += std::abs(beat - std::round(beat)) * beat_seconds <= 0.03;
            on_sixteenths += std::abs(4 * beat - std::round(4 * beat)) * beat_seconds / 4 <= 0.02;
        }
        const bool in_time = before >= 4 && static_cast<double>(on_sixteenths) >= 0.7 * static_cast<double>(before);
        if (in_time) {
            double mean = 0;
            for (const float v : curves.flux) mean += v;
            mean /= static_cast<double>(std::max<std::size_t>(1, curves.flux.size()));
            std::size_t f = 0;
            while (f < curves.flux.size() && curves.flux[f] < 0.001 * mean) ++f;
            const double first_sound = tempo_seconds_of_frame(curves, static_cast<double>(f));
            const double sound_beat = (first_sound - fit.offset_seconds) / beat_seconds;
            // Pads swelling in: the first sound counts as on the beat nearest to it.
            earliest = std::min(earliest, fit.offset_seconds + std::ceil(sound_beat - 0.25) * beat_seconds);
        }
        const double first_beat = (earliest - fit.offset_seconds) / beat_seconds;
        const bool first_on_grid = std::abs(first_beat - std::round(first_beat)) * beat_seconds <= 0.03;
        // The music entering on a bar line of the grid is evidence enough.
        const double first_bar = first_beat / bars.beats_per_bar;
        const bool first_on_bar = std::abs(first_bar - std::round(first_bar)) * bar_seconds <= 0.03;
        // Whole bars just before bar 0 whose beats mostly fall on onsets are in time too (where
        // the stretches met, the tracker's first steady beats may lie a bar late).
        const auto on_an_onset = [&](double t) {
            const auto it = std::lower_bound(curves.onsets.begin(), curves.onsets.end(), t - 0.03,
                                             [](const TempoOnset& o, double x) { return o.seconds < x; });
            return it != curves.onsets.end() && it->seconds <= t + 0.03;
        };
        std::int64_t bars_back = 0;
        for (std::int64_t k = 1; fit.offset_seconds - static_cast<double>(k) * bar_seconds >= -0.015; ++k) {
            int hits = 0;
            for (int j = 0; j < bars.beats_per_bar; ++j)
                hits += on_an_onset(fit.offset_seconds - static_cast<double>(k) * bar_seconds + j * beat_seconds);
            if (2 * hits <= bars.beats_per_bar) break;
            bars_back = k;
        }
        if (in_time || (before > 0 && first_on_grid && (first_on_bar || on_grid >= 0.6 * static_cast<double>(before)))) {
            bars_back = std::max(bars_back, static_cast<std::int64_t>(std::floor((fit.offset_seconds - (earliest - 0.03)) / bar_seconds + 1e-9)));
            while (bars_back > 0 && fit.offset_seconds - static_cast<double>(bars_back) * bar_seconds < -0.015) --bars_back;
        }
        if (bars_back > 0) {
            const std::int64_t shift = bars_back * bars.beats_per_bar;
            for (TempoFitBeat& b : fit_beats) b.beat += shift;
            for (std::size_t s = 1; s < starts.size(); ++s) starts[s] += shift;
            fit = tempo_fit_grid(fit_beats, starts, metres);
        }
    }

    // The metre bar by bar, where it changes (tempo_metres.h).
    const TempoMetreMap metre_map = tempo_fit_metres(curves, bars.beats_per_bar, fit, fit_beats, starts, metres);
    if (metre_map.front().found.bars > 0) {
        found.downbeat_contrast = metre_map.front().found.contrast;
        found.downbeat_runner_up = metre_map.front().found.runner_up;
    }

    // The music's strongest quarter of onsets, for how well each section's beats meet them.
    std::vector<float> strengths;
    for (const TempoOnset& o : curves.onsets) strengths.push_back(o.strength);
    float strong = 0;
    if (!strengths.empty()) {
        std::nth_element(strengths.begin(), strengths.begin() + static_cast<std::ptrdiff_t>(strengths.size() * 3 / 4),
                         strengths.end());
        strong = strengths[strengths.size() * 3 / 4];
    }
    found.sections = found_sections(fit, metre_map, beats[stretches[last].end_beat - 1].seconds);
    for (std::size_t s = 0; s < found.sections.size(); ++s) {
        TempoFoundSection& section = found.sections[s];
        const double beat_seconds = 60 / section.bpm;
        // The pickup before bar 0 counts with the first section.
        const double from = (s == 0 ? section.from_seconds + static_cast<double>(std::min<std::int64_t>(0, fit_beats.front().beat)) * beat_seconds
                                    : section.from_seconds) - 0.02;
        for (const TempoOnset& o : curves.onsets) {
            if (o.strength < strong || o.seconds < from || o.seconds >= section.to_seconds + 0.02) continue;
            ++section.strong_onsets;
            const double beat = (o.seconds - section.from_seconds) / beat_seconds;
            section.strong_on_beats += std::abs(beat - std::round(beat)) * beat_seconds <= 0.02;
        }
        if (section.strong_onsets) section.strong_on_beats /= static_cast<double>(section.strong_onsets);
    }
    // Unsteady stretches, before bar 0, between sections or after the last, where the onsets do
    // not keep to the grid either (most of them more than 30 ms from its beats); silence is none.
    const double bar0_seconds = found.sections.front().from_seconds, first_beat_seconds = 60 / found.sections.front().bpm;
    for (const TempoStretch& stretch : stretches) {
        if (stretch.steady) continue;
        const double from = beats[stretch.first_beat].seconds, to = beats[stretch.end_beat - 1].seconds;
        if (to - from < 1) continue;
        std::size_t count = 0, on_grid = 0;
        for (const TempoOnset& o : curves.onsets) {
            if (o.seconds < from || o.seconds > to) continue;
            ++count;
            double beat = 0;
            if (o.seconds < bar0_seconds) {
                beat = (o.seconds - bar0_seconds) / first_beat_seconds;
            } else {
                std::size_t s = 0;
                while (s + 1 < found.sections.size() && o.seconds >= found.sections[s + 1].from_seconds) ++s;
                beat = (o.seconds - found.sections[s].from_seconds) * found.sections[s].bpm / 60;
            }
            const double off_seconds = std::abs(beat - std::round(beat)) * first_beat_seconds;
            on_grid += off_seconds <= 0.03;
        }
        if (count > 0 && on_grid < count / 2) found.unsteady.push_back({std::max(0.0, from), to});
    }
    return found;
}

// [SECTION] Music files

namespace {

// The onset curves of a music file, decoded whole, and its length; false with why.
bool onset_curves_of_music_file(const char* path, TempoOnsetCurves& curves, double& music_seconds, std::string& error) {
    MusicSource* source = music_source_open(path, decode_rate);
    if (!source) {
        error = std::string("cannot decode '") + path +
                "': it is missing, unreadable or holds no music the show plays (MP3, WAV, Ogg Vorbis)";
        return false;
    }
    music_source_finish_loading(*source);
    // Decoded and folded into the onset curves a chunk at a time: an hour of music is some
    // 37 MB of curves, where its samples would be 600 MB.
    TempoOnsetStream* stream = tempo_onsets_begin(decode_rate);
    std::vector<std::int16_t> chunk(2 * 8192);
    std::vector<float> mono(8192);
    const auto most = static_cast<std::int64_t>(longest_music_seconds * decode_rate);
    std::int64_t frames = 0;
    while (frames < most && !music_source_ended(*source)) {
        const std::int32_t got = music_source_render(*source, chunk.data(), 8192);
        for (std::int32_t i = 0; i < got; ++i)
            mono[static_cast<std::size_t>(i)] = (chunk[2 * static_cast<std::size_t>(i)] + chunk[2 * static_cast<std::size_t>(i) + 1]) / 65536.0f;
        tempo_onsets_add(*stream, mono.data(), static_cast<std::size_t>(got));
        frames += got;
        if (got < 8192) break;
    }
    music_source_close(source);
    curves = tempo_onsets_finish(stream);
    music_seconds = static_cast<double>(frames) / decode_rate;
    return true;
}

}  // namespace

bool tempo_detect_music_file(const char* path, TempoDetection& detection, std::string& error) {
    TempoOnsetCurves curves;
    double music_seconds = 0;
    if (!onset_curves_of_music_file(path, curves, music_seconds, error)) return false;
    detection = tempo_detect_curves(curves, music_seconds);
    return true;
}

bool tempo_onsets_of_music_file(const char* path, std::vector<TempoOnset>& onsets, std::string& error) {
    TempoOnsetCurves curves;
    double music_seconds = 0;
    if (!onset_curves_of_music_file(path, curves, music_seconds, error)) return false;
    onsets = std::move(curves.onsets);
    return true;
}
