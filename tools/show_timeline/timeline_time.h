// Timeline time: the one model of the timeline's time that every tool uses. The music's tempo map;
// where a time as the timeline text writes it (16, 16:2, 16:2+4, 16-2, 16:3-1) becomes a row, and
// a row becomes such a text again; the bar and beat of a row and the row of a bar or beat; steps
// of a row, a beat or a bar; a stretch of bars (the rehearsal's loop); the scenes along the rows
// (the row where the show ends is the scene catalogue's show_end_row); the numbers the text is written in. The timeline compiler
// parses with it, the check, the plot and the rehearsal (its transport, overlay and panel) read
// rows with it; a tool that finds the tempo in the music states it as a map (tempo_map_start,
// tempo_map_change) and every function here then reads it. Pure functions over plain records,
// any thread.
//
// The tempo map: bar 0 starts at an offset into the music (the first downbeat), with a tempo of
// rows a beat and beats a bar; a change from a later bar on starts where that bar falls in the
// earlier tempo, and bars are counted on across it. A beat's row is exact (a double); a time goes
// to the row nearest to it, half a row up, so rows after '+' or '-' move whole rows from there.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "timeline/value_tracks.h"

// The tempo tools assume for a show given only as track files, which say nothing of it: 8 rows a
// beat (150 beats a minute) and 4 beats a bar, bar 0 at row 0.
inline constexpr double assumed_rows_per_beat = 8;
inline constexpr std::int32_t assumed_beats_per_bar = 4;

struct TempoSection {
    std::int64_t from_bar = 0;         // the first bar in this tempo
    double rows_per_beat = assumed_rows_per_beat;    // at least 1 (a beat a row at most)
    std::int32_t beats_per_bar = assumed_beats_per_bar;  // 1 to 100
    std::int64_t first_beat = 0;       // beats from bar 0 to from_bar, counted on across changes
    double first_row = 0;              // the exact row where from_bar starts
};

struct TempoMap {
    std::vector<TempoSection> sections;  // from_bar ascending, the first from bar 0; empty: no tempo yet
};

// A time as written, or a length (a repeat's period): bars, then beats, then rows. Beats may run
// past a bar (a repeat adds them up) and rows may be negative ("16-2").
struct TimelineTime {
    std::int64_t bars = 0;
    std::int64_t beats = 0;
    std::int64_t rows = 0;
};

TimelineTime operator+(const TimelineTime& a, const TimelineTime& b);
TimelineTime operator*(std::int64_t count, const TimelineTime& t);

// The map's first tempo, bar 0 offset_rows into the music.
void tempo_map_start(TempoMap& map, double rows_per_beat, std::int32_t beats_per_bar, double offset_rows);
// A new tempo from a bar after the last section's first bar on; false (the map unchanged) otherwise.
bool tempo_map_change(TempoMap& map, std::int64_t from_bar, double rows_per_beat, std::int32_t beats_per_bar);

// The map itself, or when it is empty (no tempo lines) the assumed tempo.
TempoMap tempo_map_or_assumed(const TempoMap& map);

// The section a bar (or an absolute beat, counted from bar 0) lies in; bars and beats before 0 lie
// in the first. The map must not be empty.
const TempoSection& tempo_section_of_bar(const TempoMap& map, std::int64_t bar);
const TempoSection& tempo_section_of_beat(const TempoMap& map, std::int64_t beat);
// The section whose first bar line (on its nearest row) is at or before the row: the tempo heard there.
const TempoSection& tempo_section_at_row(const TempoMap& map, double row);

// The absolute beat where a bar starts, and the exact row of an absolute beat.
std::int64_t tempo_beat_of_bar(const TempoMap& map, std::int64_t bar);
double tempo_exact_row_of_beat(const TempoMap& map, std::int64_t beat);

// The exact row of a time, and the row it goes to (the nearest; half a row goes up).
double tempo_exact_row(const TempoMap& map, const TimelineTime& time);
std::int64_t tempo_nearest_row(double exact_row);
std::int64_t tempo_row(const TempoMap& map, const TimelineTime& time);

// A time as written: <bar>[:<beat>][+<rows>|-<rows>], bar and rows whole numbers from 0, the
// beat below the beats of that bar's tempo. nullopt with why ("'x' is not a time: ...") otherwise.
std::optional<TimelineTime> parse_timeline_time(const TempoMap& map, std::string_view text, std::string& why);

// The text of a row that parses back to it: from the beat nearest to the row (the earlier on a
// tie), "16", "16:2", "16:2+3", "16-1" (a row before bar 16). Rows before bar 0 are "0-<rows>".
std::string format_timeline_time(const TempoMap& map, std::int64_t row);

// Whether a row is where a bar starts; bar is set to that bar.
bool tempo_bar_at_row(const TempoMap& map, std::int64_t row, std::int64_t& bar);

// -- Rows against bars and beats. Bar and beat lines lie on their nearest rows, as the compiler
// puts keys there; a row belongs to the latest line at or before it (so a row on a line rounded
// down belongs to the bar that line starts). Rows before bar 0's line belong to bar 0, beat 0.

struct BarBeat {
    std::int64_t bar = 0;   // from 0
    std::int32_t beat = 0;  // in its bar, from 0
};

// The absolute beat whose line is the latest at or before the row (below 0 before bar 0's line).
std::int64_t tempo_beat_at_or_before(const TempoMap& map, std::int64_t row);
// The bar and the beat in it of an absolute beat, counted on across changes of tempo.
BarBeat tempo_bar_beat_of_beat(const TempoMap& map, std::int64_t beat);
// The bar and beat a row lies in (a fractional row counts as the row it is on, floor).
BarBeat tempo_bar_beat_at_row(const TempoMap& map, double row);
// The rows of a bar line and of an absolute beat's line: the nearest rows, never below 0.
std::int64_t tempo_row_of_bar(const TempoMap& map, std::int64_t bar);
std::int64_t tempo_row_of_beat(const TempoMap& map, std::int64_t beat);
// The absolute beat (from bar 0, fractional) at an exact row, the inverse of tempo_exact_row_of_beat.
double tempo_beat_at_row(const TempoMap& map, double row);

// The bar lines and beats whose exact rows lie from first_row to last_row, left to right, for a
// ruler pixels_a_row pixels a row wide: beats only where they are at least beat_spacing pixels
// apart, bar lines thinned to every 2nd, 4th, ... bar (from bar 0) where they are closer than
// bar_spacing. Bars and beats from 0 only.
struct TempoTick {
    double row;           // exact
    std::int64_t bar;
    std::int32_t beat;    // 0 on a bar line
};
std::vector<TempoTick> tempo_ticks(const TempoMap& map, double first_row, double last_row, double pixels_a_row,
                                   double beat_spacing, double bar_spacing);

// -- Steps and stretches.

enum class TempoUnit { row, beat, bar };

// A step from the row by one unit in a direction (above 0 forwards, else backwards): a row is a
// whole row from the nearest row; forwards a beat or bar goes to the first line after the row;
// backwards to the latest line at or before it, or to the line before that when the row is on
// that line or less than back_grace of the unit past it (0.5 lets a key pressed twice while the
// music plays step back twice). Bars and beats from 0 only: back from bar 0's line or before it
// goes to row 0. Never below 0.
std::int64_t tempo_step(const TempoMap& map, double row, int direction, TempoUnit unit, double back_grace = 0);

struct RowStretch {
    std::int64_t start_row = 0;
    std::int64_t end_row = 0;  // the first row after it
};
// The bars bar lines from the bar the row lies in: from its line to the line bars later, each end
// on its own line (so a stretch across a change of tempo ends where the compiler puts that bar).
RowStretch tempo_bars_from(const TempoMap& map, double row, std::int64_t bars);

// -- The scenes along the rows, from the scene track's keys (rows ascending); where the show ends
// is the scene catalogue's show_end_row.

struct SceneSpan {
    float value = 0;             // the scene track's value: a scene of the catalogue, an end, or neither
    std::int64_t start_row = 0;  // its key's row
    std::int64_t end_row = 0;    // the next key's row; scene_span_open when none follows
    bool ends_show = false;      // the value ends the show (scene_ends_show)
};
inline constexpr std::int64_t scene_span_open = std::numeric_limits<std::int32_t>::max();
std::vector<SceneSpan> timeline_scene_spans(std::span<const Keyframe> scene_keys);
// The span drawn at the row (on a start row, the new one); before the first key the first, whose
// value the scene track holds there; nullptr when there are none. For SceneSpan and the records
// tools make of them, with start_row, in row order.
template <typename Span>
const Span* scene_span_at(const std::vector<Span>& spans, double row) {
    if (spans.empty()) return nullptr;
    const auto after = std::upper_bound(spans.begin(), spans.end(), row,
                                        [](double r, const Span& s) { return r < static_cast<double>(s.start_row); });
    return after == spans.begin() ? &spans.front() : &*std::prev(after);
}

// -- The numbers the timeline text is written in, for every reader of such words: the whole text
// of the word and nothing else, no sign but '-' where negatives are allowed, finite.

// A whole number from 0.
std::optional<std::int64_t> parse_timeline_count(std::string_view text);
// A decimal number, as a tempo or the seconds of an offset are written.
std::optional<double> parse_timeline_decimal(std::string_view text);
// A key's value, read to the float the tracks hold.
std::optional<float> parse_timeline_value(std::string_view text);
