// Timeline edits: one change to one key of the timeline text (its value, its time, its shape; a
// new key; a key removed), made as an author would make it by hand, for the rehearsal's timeline
// panel. Only the key's line changes, and on it only the words that change, what follows them
// kept in its column; a time is written by timeline_time for the text's own tempo lines, a value
// with the precision its parameter's range needs. A new key is one new line in its scene's block,
// in time order beside the same parameter's keys and aligned like them; a removed key takes its
// line with it. Every other byte stays.
//
// Keys are found through the compiler, never by reading the text a second way: an edit compiles
// the text it is given, finds its key by scene (number and start row), track and row, and
// compiles the result before handing it back. So an edit made before the file changed on disk
// applies to the new text while its key is still there, and is refused with the reason when it
// is not. A key that a line of a repeat block makes along with others is refused, naming that
// line. Pure functions, any thread; the caller writes the text wherever it belongs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scenes/scene_catalogue.h"
#include "timeline/value_tracks.h"
#include "tools/show_timeline/timeline_compiler.h"

// Which key: the one that a track has at a row, written under the scene of that number that
// starts at scene_row. These survive edits of other lines, so they are what an edit names.
struct TimelineKeyRef {
    int scene = -1;              // -1: no scene is drawn at the row
    std::int64_t scene_row = 0;
    std::size_t track = 1;       // 1 .. 6 in track_names
    std::int32_t row = 0;
    int line = 0;                // the line that wrote the key when the ref was made (0: none); for messages
};

// set_bar_zero and set_bpm edit the tempo lines (edit_timeline_bar_zero, edit_timeline_bpm) and
// name no key.
enum class TimelineEditKind { set_value, move, add, remove, set_shape, set_bar_zero, set_bpm };

struct TimelineEdit {
    TimelineEditKind kind = TimelineEditKind::set_value;
    TimelineKeyRef key;                         // add: the scene, track and row of the new key
    float value = 0;                            // set_value, add
    std::int32_t to_row = 0;                    // move
    Interpolation shape = Interpolation::Hold;  // add, set_shape
    double seconds = 0;                         // set_bar_zero: where bar 0 starts in the music
    std::int64_t bar = 0;                       // set_bpm: the tempo from this bar on
    double bpm = 0;                             // set_bpm: beats a minute
};

struct TimelineEditResult {
    bool done = false;
    std::string text;     // the whole new text, when done
    int line = 0;         // the key's line in it (0 for a removed key)
    std::string refusal;  // why not, when not done: a sentence for the author
};

// The text with the edit made, or a refusal. Never throws; any text and any edit are safe.
TimelineEditResult edit_timeline(std::string_view text, const TimelineEdit& edit);

// The text with its tempo lines made `lines` (the first tempo, "tempo 135 bpm 4 from 0.034 s",
// then the changes, "tempo 140 bpm 4 at 32", in bar order), as the author would retype them: the
// first tempo line and the changes, in the order written, take the new lines' words in place,
// each keeping its indent and its comment's column (a line already as wanted stays as it is);
// changes beyond the old ones go after the last tempo line, old ones beyond the new are removed;
// a text without tempo lines gets them before its first statement. Refused, with the compiler's
// reason, when a text that compiled would not compile with them, or when the lines themselves do
// not (a text that does not compile yet, as a new one without scenes, gets good lines).
TimelineEditResult edit_timeline_tempo(std::string_view text, const std::vector<std::string>& lines);

// The text with bar 0 starting `seconds` into the music (to the millisecond): the first tempo
// line's `from <seconds> s` set, or added to it; the keys, written in bars, go with it. A text
// without tempo lines gets the assumed tempo's ("tempo 8 4 from 0.25 s"). The rest as
// edit_timeline_tempo.
TimelineEditResult edit_timeline_bar_zero(std::string_view text, double seconds);
// The text with the tempo from `bar` on set to `bpm` beats a minute (to a thousandth): the first
// tempo line for bar 0, else the change written at that bar (refused when there is none); a tempo
// written in rows a beat is written in beats a minute. The rest as edit_timeline_tempo.
TimelineEditResult edit_timeline_bpm(std::string_view text, std::int64_t bar, double bpm);

// The ref of a track's key at a row under the scene drawn there, with the line of the key written
// there (line 0 when there is none, as for a key about to be added; scene -1 where no scene is
// drawn). On the row where a scene starts, that is the new scene's key.
TimelineKeyRef timeline_key_ref(const CompiledTimeline& timeline, std::size_t track, std::int32_t row);

// A value as a key of that parameter writes it: a picture parameter's picture by name, a number
// no finer than a thousandth of the parameter's range (0.454 for a brightness, 22.5 for an
// angle), the shortest text that reads back as the value where that is shorter. A null parameter
// (a track the scene does not read) gets the shortest text.
std::string timeline_value_text(const SceneParameter* parameter, float value);
