// The check of a show folder: reads DIR/res/ as the show will (the music decoded to its end, each
// picture through the show's PNG decoder, each track file through the track format's check) and
// says, one line a finding, what will go wrong or look wrong: a missing or broken file, a picture
// that will be stretched, a show that ends after its music or never, a scene value that draws
// nothing, tracks that are not what the show's timeline text compiles to. It knows from the
// tracks (or the timeline text, when there is one) which scenes appear and so which pictures are
// shown, and when: only those are checked; the others are named on one line. A file that cannot
// be read gets the system's reason ("missing" only when it is). The same test of stale tracks
// serves the tools that publish a show, which bring the tracks up to date first. Called on one
// thread; touches nothing but the files it reads, and the tracks update_show_tracks writes.
#pragma once

#include <string>
#include <vector>

#include "tools/show_timeline/timeline_compiler.h"

struct ShowFinding {
    enum class Kind { fine, warning, error } kind;
    std::string file;  // as the author would name it: "res/man.png", or the folder
    std::string text;  // what is the matter, in one line
};

struct ShowCheck {
    std::vector<ShowFinding> findings;  // in the order music, timeline, pictures, other files, tracks
    double music_seconds = -1;          // the music's length when it decodes, else -1
};

// timeline: the show's timeline text; empty for DIR/timeline.txt when that file is there.
ShowCheck check_show_folder(const std::string& folder, const std::string& timeline = "");

// The tracks in folder/res/ against what a timeline text compiles to today: the one test of
// staleness, used by the check and by the tools that publish a show.
enum class ShowTracksState {
    current,     // the very bytes the text compiles to
    older,       // not those, and every track file written before the text
    different,   // not those (or some missing), and not all older
    unreadable,  // a track file is there but cannot be read
};
ShowTracksState show_tracks_state(const std::string& folder, const std::string& timeline_path,
                                  const CompiledTimeline& compiled);
// Every track file in folder/res/ is there and was written before the file at timeline_path.
bool show_tracks_older_than(const std::string& folder, const std::string& timeline_path);

// Before a show goes out (captured, built as a web page, released): when folder holds a
// timeline.txt that compiles and the tracks in res/ are not what it compiles to, writes them, as
// the rehearsal's W does (may_write false: fails instead, for runs side by side on one folder).
// A text that does not compile leaves the tracks as they are, and fails when they are older than
// it. message: one line for the author (empty when there is nothing to say); ok false: nothing may
// go out.
struct ShowTracksUpdate {
    bool ok;
    std::string message;
};
ShowTracksUpdate update_show_tracks(const std::string& folder, bool may_write);

// The music's length in seconds when the file at path decodes as the show would play it, else -1.
double show_music_seconds(const std::string& path);
