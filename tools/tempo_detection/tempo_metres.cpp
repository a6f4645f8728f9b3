/*
 * Finds where the metre changes along a fitted beat grid and does the bar line arithmetic on the
 * resulting map. tempo_fit_metres builds the map from the found metres, counts the beats anew from
 * the first bar line in the music, moves the tempo changes onto bar lines and fits the grid again.
 * The other functions only read a map, whose entries ascend by beat and hold until the next one
 * begins.
 */
#include "tools/tempo_detection/tempo_metres.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

// The map must not be empty; the reference returned points into it.
const TempoMetreFrom& tempo_metre_at(const TempoMetreMap& map, std::int64_t beat) {
    std::size_t m = 0;
    while (m + 1 < map.size() && map[m + 1].beat <= beat) ++m;
    return map[m];
}

std::int64_t tempo_bar_line_after(const TempoMetreMap& map, std::int64_t line) {
    std::int64_t next = line + tempo_metre_at(map, line).found.beats_per_bar;
    // A metre change cuts the bar before it short: with 4 beats from 0 and 3 from 10, the line
    // after 8 is 10, not 12.
    for (const TempoMetreFrom& m : map)
        if (m.beat > line && m.beat < next) next = m.beat;
    return next;
}

std::int64_t tempo_nearest_bar_line(const TempoMetreMap& map, std::int64_t beat) {
    std::int64_t nearest = map.front().beat;
    for (std::size_t m = 0; m < map.size(); ++m) {
        const std::int64_t from = map[m].beat, n = map[m].found.beats_per_bar;
        const auto bars = static_cast<std::int64_t>(std::llround(static_cast<double>(beat - from) / static_cast<double>(n)));
        // A candidate stays within its own stretch: with 4 from 0 and 3 from 8, beat 11 rounds to
        // 12 in the first and is held at 8, while the second gives 11 and wins.
        std::int64_t line = from + std::max<std::int64_t>(0, bars) * n;
        if (m + 1 < map.size()) line = std::min(line, map[m + 1].beat);
        if (std::abs(line - beat) < std::abs(nearest - beat)) nearest = line;
    }
    return nearest;
}

std::int64_t tempo_bar_of_line(const TempoMetreMap& map, std::int64_t line) {
    std::int64_t bars = 0;
    for (std::size_t m = 0; m < map.size() && map[m].beat < line; ++m) {
        const std::int64_t to = m + 1 < map.size() ? std::min(line, map[m + 1].beat) : line;
        bars += (to - map[m].beat) / map[m].found.beats_per_bar;
    }
    return bars;
}

TempoMetreMap tempo_fit_metres(const TempoOnsetCurves& curves, int whole_piece_metre, TempoFit& fit,
                               std::vector<TempoFitBeat>& fit_beats, std::vector<std::int64_t>& starts,
                               std::vector<int>& metres) {
    TempoMetreFrom whole;
    whole.found.beats_per_bar = whole_piece_metre;
    const TempoMetreMap unchanged{whole};
    if (fit.sections.empty() || fit_beats.empty() || starts.empty()) return unchanged;
    // The grid's beats from a pickup's to the last, bar by bar.
    const std::int64_t first_beat = std::min<std::int64_t>(0, fit_beats.front().beat);
    std::vector<double> seconds;
    for (std::int64_t b = first_beat; b <= fit_beats.back().beat; ++b) seconds.push_back(tempo_fit_seconds(fit, b));
    const std::vector<TempoMetre> found = tempo_find_metres(curves, seconds);
    if (found.size() < 2) return unchanged;
    TempoMetreMap on_grid;
    for (const TempoMetre& m : found) on_grid.push_back({first_beat + static_cast<std::int64_t>(m.from_beat), m});
    // Bar 0 on the first bar line of the grid's beats, not before the music.
    std::int64_t zero = on_grid.front().beat;
    while (tempo_fit_seconds(fit, zero) < -0.015) zero = tempo_bar_line_after(on_grid, zero);
    TempoMetreMap map;
    for (std::size_t m = 0; m < on_grid.size(); ++m) {
        // A stretch that ends by the new bar 0 is dropped and one that spans it starts at 0; the
        // last has no end, so the map is never empty.
        const std::int64_t next = m + 1 < on_grid.size() ? on_grid[m + 1].beat - zero : std::numeric_limits<std::int64_t>::max();
        if (next > 0) map.push_back({std::max<std::int64_t>(on_grid[m].beat - zero, 0), on_grid[m].found});
    }
    // Copies, so that a failed fit leaves the caller's grid as it was.
    std::vector<TempoFitBeat> moved_beats = fit_beats;
    for (TempoFitBeat& b : moved_beats) b.beat -= zero;
    std::vector<std::int64_t> moved_starts{0};
    std::vector<int> moved_metres{map.front().found.beats_per_bar};
    for (std::size_t s = 1; s < starts.size(); ++s) {
        const std::int64_t at = tempo_nearest_bar_line(map, starts[s] - zero);
        // Two changes can land on one bar line; the first keeps it, so the starts stay strictly
        // ascending.
        if (at <= moved_starts.back()) continue;
        moved_starts.push_back(at);
        moved_metres.push_back(tempo_metre_at(map, at).found.beats_per_bar);
    }
    const TempoFit refit = tempo_fit_grid(moved_beats, moved_starts, moved_metres);
    if (refit.sections.empty()) return unchanged;
    fit = refit;
    fit_beats = std::move(moved_beats);
    starts = std::move(moved_starts);
    metres = std::move(moved_metres);
    return map;
}
