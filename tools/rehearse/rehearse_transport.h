// The rehearsal's transport arithmetic: rows against bars and beats, bar and beat steps, the
// four-bar loop, the end of the show and the music's sample of a row. Pure functions over plain
// records; the main thread applies what they answer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "timeline/value_tracks.h"

// The timeline text's tempo; a show given only as track files has none, and then a beat is
// 8 rows and a bar 4 beats (the tool's assumption, shown as such). A beat need not be a whole
// number of rows (9.375 at 128 bpm); bar and beat lines are then placed on the nearest row, as the
// timeline compiler places keys.
struct Tempo {
    double rows_per_beat = 8;
    std::int32_t beats_per_bar = 4;
};

struct BarBeat {
    std::int64_t bar;  // from 0
    std::int32_t beat;  // from 0
};

// The bar and beat a row lies in; rows before 0 count as 0.
BarBeat bar_beat_of_row(double row, Tempo tempo);
double row_of_bar(std::int64_t bar, Tempo tempo);

// The music's seconds and its sample (frame) at a row, to the nearest sample.
double seconds_of_row(double row);
std::int64_t sample_of_row(double row, long rate_hz);

// A step of one bar (or beat) from the row, to the nearest row of the line: forwards to the next bar line after it; backwards to
// the line the row lies in, or the one before it when the row is less than half a bar (beat) past
// its line, so that pressing twice while playing steps twice. Clamped to [0, end_row]; end_row < 0
// means the show's end is unknown and only 0 bounds it.
double step_row(double row, int direction, bool by_beat, Tempo tempo, double end_row);

struct TransportLoop {
    bool on = false;
    double start_row = 0;
    double end_row = 0;
};
inline constexpr std::int32_t loop_bars = 4;

// The four bars from the bar line the row lies in.
TransportLoop loop_around(double row, Tempo tempo);
// Where playback goes next: the loop's start once the row has reached its end, else nothing.
std::optional<double> loop_wrap(const TransportLoop& loop, double row);
// Whether a seek to the row keeps the loop: only inside it; a seek out of it ends the loop.
bool loop_holds(const TransportLoop& loop, double row);
