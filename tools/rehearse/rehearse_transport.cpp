#include "tools/rehearse/rehearse_transport.h"

#include <algorithm>
#include <cmath>

#include "scenes/scene_catalogue.h"
#include "timeline/track_catalogue.h"

namespace {

// Half a row goes up, as the timeline compiler rounds.
double nearest_row(double rows) { return std::floor(rows + 0.5); }

}  // namespace

BarBeat bar_beat_of_row(double row, Tempo tempo) {
    // The lines are on the nearest row, so a row on a line rounded down (bar 2 at 140 bpm: 77.14
    // is row 77) belongs to the bar that line starts, not to the one before it.
    const auto beat_line = [&](std::int64_t beat) { return nearest_row(static_cast<double>(beat) * tempo.rows_per_beat); };
    row = std::max(row, 0.0);
    auto beats = static_cast<std::int64_t>(std::floor(row / tempo.rows_per_beat));
    if (beat_line(beats + 1) <= row) ++beats;
    else if (beats > 0 && beat_line(beats) > row) --beats;
    return {beats / tempo.beats_per_bar, static_cast<std::int32_t>(beats % tempo.beats_per_bar)};
}

double row_of_bar(std::int64_t bar, Tempo tempo) {
    return nearest_row(static_cast<double>(bar) * tempo.beats_per_bar * tempo.rows_per_beat);
}

double seconds_of_row(double row) { return row / rows_per_second; }

std::int64_t sample_of_row(double row, long rate_hz) {
    return std::llround(seconds_of_row(row) * static_cast<double>(rate_hz));
}

double step_row(double row, int direction, bool by_beat, Tempo tempo, double end_row) {
    const double unit = tempo.rows_per_beat * (by_beat ? 1 : tempo.beats_per_bar);
    const double line = std::floor(row / unit);
    double target;
    if (direction > 0) target = (line + 1) * unit;
    else target = (row - line * unit >= unit / 2 ? line : line - 1) * unit;
    target = std::max(nearest_row(target), 0.0);
    return end_row >= 0 ? std::min(target, end_row) : target;
}

TransportLoop loop_around(double row, Tempo tempo) {
    // Both ends on their own bar lines: the sum of two rounded lines can miss the later one by a row.
    const std::int64_t bar = bar_beat_of_row(row, tempo).bar;
    return {true, row_of_bar(bar, tempo), row_of_bar(bar + loop_bars, tempo)};
}

std::optional<double> loop_wrap(const TransportLoop& loop, double row) {
    if (loop.on && row >= loop.end_row) return loop.start_row;
    return std::nullopt;
}

bool loop_holds(const TransportLoop& loop, double row) {
    return loop.on && row >= loop.start_row && row < loop.end_row;
}
