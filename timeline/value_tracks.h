// Value tracks: named, keyframed tracks read once from small binary files and evaluated at a
// fractional row. Between keys the value is held or interpolated by the earlier key's type.
//
// Threads: main thread only. make_track_set once, open_track during start-up, then
// track_value_at as often as needed; track_value_at allocates nothing and touches no file.
// track_file_path writes one buffer a thread, so path building is not reentrant on a thread; the
// rehearsal's reloader builds paths on its worker while the main thread may too.
// Ownership: a TrackSet owns its tracks, a ValueTrack owns its keys; nothing is ever freed.
// A track handle (ValueTrack*) stays valid while more tracks are opened.
//
// Files that break the format (1 to 3 bytes, a negative key count, a count the file cannot
// hold, a key cut short, rows not strictly ascending) are refused whole: the track stays empty,
// exactly as for a missing file. Bytes after the last key are never read. Anything but a regular
// file (a named pipe, a device, a folder) counts as missing and is not waited for.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

enum class Interpolation : std::int32_t { Hold = 0, Linear = 1, SmoothStep = 2, EaseIn = 3 };

struct Keyframe {
    std::int32_t row;
    float value;
    std::int32_t type;  // an Interpolation, or any other number as read from the file
};

struct ValueTrack {
    std::string name;
    std::vector<Keyframe> keys;  // strictly ascending rows
    std::int32_t key_count = 0;  // always keys.size()
};

struct TrackSet {
    std::string base_name;
    std::vector<std::unique_ptr<ValueTrack>> tracks;
    std::int32_t track_count = 0;  // always tracks.size()
};

// A new, empty track set, or nullptr when memory runs out.
TrackSet* make_track_set(const char* base_name);
// The track of that name, opened (and its file "res/<base>_<name>.track" read) on first use.
// nullptr when there is no set or memory runs out; track_value_at treats that as an empty track.
ValueTrack* open_track(TrackSet* set, const char* name);
// The track's value at a row; an empty (or null) track gives 0.0.
float track_value_at(const ValueTrack* track, double row);
// Gives the track these keys (rows strictly ascending, as a reader would have accepted them) in
// place of its own, keeping the handle; the old keys come back in `keys`, for the caller to free
// wherever it likes. Main thread, between evaluations: how a rehearsal swaps in a new timeline.
void track_replace_keys(ValueTrack* track, std::vector<Keyframe>& keys);

// Internal steps, exposed for the tests and the track tool.
std::int32_t find_track_index(const TrackSet* set, const char* name);
// "res/<base>_<name>.track" in one static buffer of 260 characters (valid until the next call);
// nullptr when it would not fit, i.e. when base and name together exceed 248 characters.
const char* track_file_path(const char* base_name, const char* track_name);

enum : int { track_read_ok = 0, track_read_unopenable = 1, track_read_refused = 2 };
// Reads a track file into an empty track: track_read_ok after reading, track_read_unopenable if
// the file cannot be opened or is not a regular file, track_read_refused for a malformed file. Unless it was read, the
// track is left untouched.
int read_track_file(const char* path, ValueTrack* track);
// The same reader on an open stream (the tool and the fuzz target feed it memory streams).
int read_track_stream(std::FILE* file, ValueTrack* track);
// Index of the key at row r, or -1 - p where p is the insertion point; -1 for no keys.
std::int32_t find_key_index(const ValueTrack* track, std::int32_t r);
