// Timeline time: the music's tempo map and the one place where a time as the timeline text writes
// it (16, 16:2, 16:2+4, 16-2, 16:3-1) becomes a row, and a row becomes such a text again. The
// timeline compiler parses with it; tools that show rows to authors (the rehearsal's panel, the
// plot) format with it. Pure functions over plain records, any thread.
//
// The tempo map: bar 0 starts at an offset into the music (the first downbeat), with a tempo of
// rows a beat and beats a bar; a change from a later bar on starts where that bar falls in the
// earlier tempo, and bars are counted on across it. A beat's row is exact (a double); a time goes
// to the row nearest to it, half a row up, so rows after '+' or '-' move whole rows from there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TempoSection {
    std::int64_t from_bar = 0;         // the first bar in this tempo
    double rows_per_beat = 8;          // at least 1 (a beat a row at most)
    std::int32_t beats_per_bar = 4;    // 1 to 100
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

// The section a bar (or an absolute beat, counted from bar 0) lies in; bars and beats before 0 lie
// in the first. The map must not be empty.
const TempoSection& tempo_section_of_bar(const TempoMap& map, std::int64_t bar);
const TempoSection& tempo_section_of_beat(const TempoMap& map, std::int64_t beat);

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
