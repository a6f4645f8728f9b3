// The rehearsal's transport: where its keys take the playhead on the timeline's own tempo map
// (timeline_time.h), offsets, changes of tempo and bars of any length included: the start bar of
// --at, bar and beat steps, the four-bar loop, the end of the show, and the music's sample of a
// row. A show given only as track files is stepped in the assumed tempo (tempo_map_or_assumed).
// Pure functions over plain records; the main thread applies what they answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tools/show_timeline/timeline_time.h"

// The music's seconds and its sample (frame) at a row, to the nearest sample.
double seconds_of_row(double row);
std::int64_t sample_of_row(double row, long rate_hz);

// Where a time as the timeline writes it (--at 4, --at 4:2) starts: the row the compiler gives
// it, not before the music's start; nullopt with why when it is no time of this tempo map.
std::optional<double> transport_row_of_time(const TempoMap& tempo, std::string_view text, std::string& why);

// The playhead's place as the overlay and the panel both give it: the time as the timeline text
// writes it, the seconds and the row the playhead is on (its nearest): "1:3-4   2.89 s   row 58".
std::string position_text(const TempoMap& tempo, double row);
// The tempo heard at the row: "100 bpm, 3 beats a bar".
std::string tempo_text(const TempoMap& tempo, double row);

// A step of one bar (or beat) from the row, to the row of the line: forwards to the next line
// after it; backwards to the line the row lies in, or the one before it when the row is less than
// half a bar (beat) past its line, so that pressing twice while playing steps twice. Clamped to
// [0, end_row]; end_row < 0 means the show's end is unknown and only 0 bounds it.
double step_row(const TempoMap& tempo, double row, int direction, bool by_beat, double end_row);

struct TransportLoop {
    bool on = false;
    double start_row = 0;
    double end_row = 0;
};
inline constexpr std::int32_t loop_bars = 4;

// The four bars from the bar line the row lies in.
TransportLoop loop_around(const TempoMap& tempo, double row);
// Where playback goes next: the loop's start once the row has reached its end, else nothing.
std::optional<double> loop_wrap(const TransportLoop& loop, double row);
// Whether a seek to the row keeps the loop: only inside it; a seek out of it ends it.
bool loop_holds(const TransportLoop& loop, double row);
