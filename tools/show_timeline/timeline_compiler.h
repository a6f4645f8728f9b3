// The timeline compiler: turns a readable timeline text into the keys of the seven tracks
// (scene, track1 .. track6) that the show reads. Pure functions, any thread.
//
// The text, one statement a line, '#' starts a comment:
//   tempo <beats a minute> bpm <beats a bar> [from <seconds> s]
//                                            the music's tempo from bar 0 on, which starts that
//                                            far into the music (0 s when not said)
//   tempo <rows a beat> <beats a bar>        the same in whole rows a beat (tempo 8 4 is 150 bpm)
//   tempo <beats a minute> bpm <beats a bar> at <bar>
//                                            a change of tempo from that bar on; bars are
//                                            counted on across it. Tempo lines hold for the
//                                            whole text, wherever they are written.
//   scene <number> at <time>                 a Hold key on the scene track, on a bar line; the
//                                            number is one of the scene catalogue's
//   end at <time>                            the scene value 8 that ends the show, on a bar line
//   mark <name> at <time>                    a named place to jump to while rehearsing; no key
//   <time> <parameter> <value> [<shape>]     a key on a value track; shape is hold (the
//                                            default), linear, smooth or ease-in (easein)
//   repeat <count> every <length>            the lines up to "done" again and again, each
//   ...                                      time <length> later (a length is written as a
//   done                                     time: 0:1 is a beat, 0+4 is four rows)
// Times are read and rows written back as times by timeline_time.h: <bar>, <bar>:<beat>, either
// followed by +<rows> or -<rows>; each time goes to the row nearest to it, and the compiler says
// once, in a note, when beats fall between rows.
// A parameter is track1 .. track6 or the name that the latest scene line gives that track (for
// scene 4, sign_red is track1). A value is a number or a picture's name (screen1 is 6), which is
// the texture name the scenes make of it; a picture parameter takes only pictures (or none, a
// plain square), the others only numbers. The tracks are shared by the scenes, so:
// - a key of one scene on the row where the next scene starts, beside a key of the next scene,
//   ends the first scene's motion: the compiler keeps that motion exact up to the last row the
//   first scene is drawn (a key on that row with the curve's value; for a smooth curve a key a
//   row, linear between) and says so once, in a note. Any other two keys of a track on a row are
//   an error naming both lines;
// - a key before the start of the scene it is written under is an error;
// - a parameter of a scene with no key where the scene starts is a warning naming the value it
//   carries in and the line it comes from.
// Two marks of one name are an error; marks are not allowed inside a repeat block. An unknown
// keyword, scene, parameter or picture is refused with the nearest valid name or the list of them.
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
#include "tools/show_timeline/timeline_time.h"

struct TimelineMark {
    std::string name;
    std::int32_t row;
};

// Where a key came from, for tools that edit the text: one record a key that a key, scene or end
// line makes, in the order the lines run (a repeat block's lines once a time round). A key that
// ends its scene's motion where the next scene starts is here though its track holds the next
// scene's key on that row; the keys the compiler adds to keep such a motion exact are not.
struct TimelineKeySource {
    std::size_t track;       // in track_names
    std::int32_t row;
    float value;
    std::int32_t type;       // an Interpolation
    int line;                // the line that wrote it, from 1
    std::int64_t scene_row;  // where the scene it is written under starts; below 0 before any scene
    bool repeated;           // written by a line of a repeat block
};

// What the compiler says of a text: the line it is about (from 1; 0 for the text as a whole) and why.
struct TimelineMessage {
    int line = 0;
    std::string text;
    bool operator==(const TimelineMessage&) const = default;
};

struct CompiledTimeline {
    std::array<std::vector<Keyframe>, track_names.size()> tracks;  // in the order of track_names, rows ascending
    TempoMap tempo;            // the tempo lines, from bar 0 on
    std::vector<TimelineMark> marks;   // in the order written; names unique
    std::vector<TimelineMessage> notes;    // what compiles but is worth knowing
    std::vector<TimelineMessage> warnings; // what compiles but likely plays otherwise than meant
    std::vector<TimelineKeySource> key_sources;
};

// false with error set (its line, why) when the text is not a valid timeline.
bool compile_timeline(std::string_view text, CompiledTimeline& out, TimelineMessage& error);

// A message as a sentence about the text: "line 12: why", or the why alone without a line.
std::string timeline_message_text(const TimelineMessage& message);
// A message pointed at its file as compilers point at a line, the one error format of every tool:
// "timeline.txt:12: <kind>why", and without a line "timeline.txt: <kind>why". kind is "", "note: "
// or "warning: ".
std::string timeline_message_at(std::string_view path, const TimelineMessage& message, std::string_view kind = "");

// The words of one line as the compiler reads them, its comment left out: views into the line.
std::vector<std::string_view> timeline_line_words(std::string_view line);

