// Live reload for a rehearsal: a worker thread watches the show's files through inotify (the
// folders, not the files, since editors save by writing a new file and renaming it over the old
// one), and when one changes it does the slow part there: compiles the timeline text (or reads
// the track files), decodes the picture, opens and loads the music. The main thread collects the
// finished results between frames and swaps them in; nothing on the frame path waits on a file.
//
// The reloader never stops in silence: when the watch fails, the worker says so (a Watch result
// with the error), opens a new watch until it has one, says so again (a Watch result without an
// error) and reloads everything, since changes may have gone unseen meanwhile. A watched folder
// that goes away (removed, moved, its file system unmounted) is said so the same way; the worker
// looks for it every half second and, once it is back, says it watches again and reloads
// everything. When inotify's queue overflows it reloads everything too. A save of the track files, which takes seven writes,
// is taken once the writes have stopped, as one set.
//
// Threads: reload_start and reload_take on the main thread; the worker owns the inotify
// descriptor and hands results over through a mutex-guarded list (held only to move a vector).
// The worker runs until the process ends.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/music_source.h"
#include "platform/png_decode.h"
#include "tools/show_timeline/timeline_compiler.h"

struct ReloadSources {
    std::string timeline_path;  // the timeline text; empty: the track files under res/
    std::string music_path;     // the music file, under res/
    long music_rate_hz = 44100;  // the rate a reopened music is decoded at
};

// Watch: the watch itself failed (error set; the worker is opening a new one) or watches again.
enum class ReloadKind { Timeline, Picture, Music, Watch };

struct ReloadResult {
    ReloadKind kind = ReloadKind::Timeline;
    double changed_seconds = 0;  // steady-clock seconds when the change was seen
    std::string error;           // empty on success; "file:line: why" or "file: why" otherwise
    // Timeline: the seven tracks' keys (and, from a text, its tempo and marks).
    CompiledTimeline timeline;
    bool from_text = false;
    // Picture: the texture name and its image, decoded as the loader does.
    std::uint32_t texture_name = 0;
    DecodedImage image;
    // Music: the opened source, already loaded whole, for the player to take over.
    MusicSource* music = nullptr;
};

// Compiles a timeline text file, as the build's compiler does; the error names the file and line.
ReloadResult load_timeline_text(const std::string& path);
// Reads the seven track files under res/ as the show reads them: a missing file gives an empty
// track, a malformed one is an error naming the file and the fault (and nothing is taken).
ReloadResult load_track_files();

struct Reloader;
// Starts watching (the timeline's folder, or res/ for the track files; res/ for the pictures
// and the music) and the worker. nullptr, with why in error, when inotify cannot be had.
Reloader* reload_start(const ReloadSources& sources, std::string& error);
// The results finished since the last call, oldest first. Never blocks for long.
std::vector<ReloadResult> reload_take(Reloader& reloader);
// For tests: the worker's next read of its watch fails, as a failing inotify descriptor's would
// (the worker notices when the next event wakes it).
void reload_break_watch(Reloader& reloader);
