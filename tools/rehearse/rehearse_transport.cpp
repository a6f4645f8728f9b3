/*
 * Converts between rows, seconds, samples and written timeline times, and works out where steps
 * and loops land. Each function given a tempo first passes it through tempo_map_or_assumed and
 * works on the map that returns. Nothing here keeps state: the caller holds the row and the
 * TransportLoop and passes them in again.
 */
#include "tools/rehearse/rehearse_transport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "timeline/track_catalogue.h"

double seconds_of_row(double row) { return row / rows_per_second; }

std::int64_t sample_of_row(double row, long rate_hz) {
    return std::llround(seconds_of_row(row) * static_cast<double>(rate_hz));
}

std::optional<double> transport_row_of_time(const TempoMap& tempo, std::string_view text, std::string& why) {
    const TempoMap map = tempo_map_or_assumed(tempo);
    const std::optional<TimelineTime> time = parse_timeline_time(map, text, why);
    if (!time) return std::nullopt;
    return static_cast<double>(std::max<std::int64_t>(tempo_row(map, *time), 0));
}

std::string position_text(const TempoMap& tempo, double row) {
    // Clamped before rounding, as llround has no defined result for a value beyond 64 bits; row
    // 57.6 reads as 58.
    const std::int64_t playhead = std::llround(std::clamp(row, 0.0, 2e9));
    char text[96];
    std::snprintf(text, sizeof text, "   %.2f s   row %lld", seconds_of_row(row), static_cast<long long>(playhead));
    return format_timeline_time(tempo_map_or_assumed(tempo), playhead) + text;
}

std::string tempo_text(const TempoMap& tempo, double row) {
    const TempoMap map = tempo_map_or_assumed(tempo);
    const TempoSection& s = tempo_section_at_row(map, row);
    char text[64];
    // Rows a minute over rows a beat leaves beats a minute.
    std::snprintf(text, sizeof text, "%g bpm, %d beats a bar", 60.0 * rows_per_second / s.rows_per_beat, s.beats_per_bar);
    return text;
}

double step_row(const TempoMap& tempo, double row, int direction, bool by_beat, double end_row) {
    const auto target = static_cast<double>(
        tempo_step(tempo_map_or_assumed(tempo), row, direction, by_beat ? TempoUnit::beat : TempoUnit::bar, 0.5));
    return end_row >= 0 ? std::min(target, end_row) : target;
}

TransportLoop loop_around(const TempoMap& tempo, double row) {
    const RowStretch bars = tempo_bars_from(tempo_map_or_assumed(tempo), row, loop_bars);
    return {true, static_cast<double>(bars.start_row), static_cast<double>(bars.end_row)};
}

std::optional<double> loop_wrap(const TransportLoop& loop, double row) {
    // The end row itself already wraps: in a loop from 64 to 128, row 127.9 plays on, while 128 or
    // 128.7 gives 64, the overshoot dropped.
    if (loop.on && row >= loop.end_row) return loop.start_row;
    return std::nullopt;
}

bool loop_holds(const TransportLoop& loop, double row) {
    // The end row is outside, since loop_wrap would send it straight back to the start.
    return loop.on && row >= loop.start_row && row < loop.end_row;
}
