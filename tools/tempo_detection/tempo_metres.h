// The metre map of the fitted grid: the metre of each of its bars, changing where tempo_find_metres
// (tempo_bars.h) finds the music's metre change, and the arithmetic of its bar lines. Where the
// metre changes, bar 0 goes to the first bar line of the grid's beats (the whole piece's downbeat
// is a mean over bars of more than one metre then) and each tempo change to the bar line nearest
// it, and the grid is fitted again. Pure functions, any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/tempo_detection/tempo_bars.h"
#include "tools/tempo_detection/tempo_fit.h"
#include "tools/tempo_detection/tempo_onsets.h"

struct TempoMetreFrom {
    std::int64_t beat = 0;  // beats from bar 0's downbeat, on a bar line
    TempoMetre found;       // its metre (beats_per_bar) and how sure; bars 0: the whole piece's metre
};
using TempoMetreMap = std::vector<TempoMetreFrom>;  // beat ascending, the first from bar 0

// The metre a beat lies in (the first's before bar 0).
const TempoMetreFrom& tempo_metre_at(const TempoMetreMap& map, std::int64_t beat);
// The next bar line after a bar line.
std::int64_t tempo_bar_line_after(const TempoMetreMap& map, std::int64_t line);
// The bar line nearest to a beat, at bar 0 or after.
std::int64_t tempo_nearest_bar_line(const TempoMetreMap& map, std::int64_t beat);
// The bar a bar line starts, counted through the metres from bar 0.
std::int64_t tempo_bar_of_line(const TempoMetreMap& map, std::int64_t line);

// The grid's metre map: the fit, its beats and its sections' starts and metres (as tempo_fit_grid
// takes them) are changed in place where the metre changes; without a change, the whole piece's
// metre from bar 0 and nothing changed.
TempoMetreMap tempo_fit_metres(const TempoOnsetCurves& curves, int whole_piece_metre, TempoFit& fit,
                               std::vector<TempoFitBeat>& fit_beats, std::vector<std::int64_t>& starts,
                               std::vector<int>& metres);
