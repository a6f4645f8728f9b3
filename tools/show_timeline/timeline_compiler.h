// The timeline compiler: turns a readable timeline text into the keys of the seven tracks
// (scene, track1 .. track6) that the show reads. Pure functions, any thread.
//
// The text, one statement a line, '#' starts a comment:
//   tempo <beats a minute> bpm <beats a bar> once, before any time is written (tempo 128 bpm 4)
//   tempo <rows a beat> <beats a bar>        the same in whole rows a beat (tempo 8 4 is 150 bpm)
//   scene <number> at <time>                 a Hold key on the scene track, on a bar line; the
//                                            number is one of the scene catalogue's
//   end at <time>                            the scene value 8 that ends the show, on a bar line
//   mark <name> at <time>                    a named place to jump to while rehearsing; no key
//   <time> <parameter> <value> [<shape>]     a key on a value track; shape is hold (the
//                                            default), linear, smooth or ease-in (easein)
//   repeat <count> every <length>            the lines up to "done" again and again, each
//   ...                                      time <length> later (a length is written as a
//   done                                     time: 0:1 is a beat, 0+4 is four rows)
// A time is <bar>, <bar>:<beat> or either of them followed by +<rows>; bars and beats count
// from 0. A row is a twentieth of a second, so a beat is 1200 / <beats a minute> rows: when that
// is not a whole number, each time goes to the row nearest to its beat (at 128 bpm, 1:1 is beat
// 5, 46.875 rows, row 47) and the compiler says so once, in a note. Rows after '+' and a repeat's
// beats are counted before that rounding, so repeats do not drift.
// A parameter is track1 .. track6 or the name that the latest scene line gives that track (for
// scene 4, sign_red is track1). A value is a number or a picture's name (screen1 is 6), which is
// the texture name the scenes make of it. Two keys on one track at one row are an error, and so
// are two marks of one name; marks are not allowed inside a repeat block. An unknown scene,
// parameter or picture is refused with the nearest valid name or the list of them.
// The parameters' names, the pictures' names and the shape words are those of the scene, picture
// and track catalogues.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "timeline/track_catalogue.h"
#include "timeline/value_tracks.h"

struct TimelineMark {
    std::string name;
    std::int32_t row;
};

struct CompiledTimeline {
    std::array<std::vector<Keyframe>, track_names.size()> tracks;  // in the order of track_names, rows ascending
    double rows_per_beat = 0;  // the tempo line's: 1200 / beats a minute; whole for "tempo <rows> <beats>"
    std::int32_t beats_per_bar = 0;
    std::vector<TimelineMark> marks;  // in the order written; names unique
    std::vector<std::string> notes;   // "line N: ..." for what compiles but is worth knowing
};

// false with error set to "line N: why" when the text is not a valid timeline.
bool compile_timeline(std::string_view text, CompiledTimeline& out, std::string& error);

// A compiler message pointed at its file as compilers point at a line, the one error format of
// every tool: "line 12: why" becomes "timeline.txt:12: <kind>why", a message without a line
// "timeline.txt: <kind>why". kind is "", "note: " or "warning: ".
std::string timeline_message_at(std::string_view path, std::string_view message, std::string_view kind = "");

// The timeline's tempo in beats a minute (0 before a tempo is known).
double timeline_beats_per_minute(const CompiledTimeline& timeline);

// The row nearest to the start of a beat, counted from beat 0 (a bar is beats_per_bar beats).
std::int64_t timeline_row_of_beat(const CompiledTimeline& timeline, std::int64_t beat);
