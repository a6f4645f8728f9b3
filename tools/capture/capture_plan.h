// Which frames a capture holds: the row each frame is drawn at and where the capture stops (the
// show's end code, --to, or the end of the music, whichever comes first). Pure; main thread
// (it reads the scene track).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "timeline/value_tracks.h"

struct CapturePlan {
    double from_seconds = 0.0;
    int fps = 60;
    std::optional<double> to_seconds;     // frames with a time before it
    std::optional<double> music_seconds;  // frames with a time before the music's end
};

// The frame's time in seconds and its row. When from is a frame m of a capture from 0 (from x fps
// is whole) the row is (m + n) x 20 / fps, the very double that capture gives its frame m + n, so
// a capture from there draws the same frames; otherwise from x 20 + n x 20 / fps. Either is exact
// whenever the row is a whole number, so a frame meant for a key's row lands on it exactly.
double capture_frame_seconds(const CapturePlan& plan, std::int64_t frame);
double capture_frame_row(const CapturePlan& plan, std::int64_t frame);

// The rows of the frames a capture from the show's start at the plan's rate draws before the
// plan's frame first_frame: its frames before from, then the plan's own before first_frame. Scenes
// that keep state are stepped through these, so a frame does not depend on where a capture began.
std::vector<double> capture_rows_before(const CapturePlan& plan, std::int64_t first_frame);

// Frames [first, end) of a plan of total_frames: the segment-th (1 .. segments) of that many
// contiguous ranges of about equal work, so that segments rendered side by side end together. A
// frame weighs what a frame of its scene costs to capture, as measured of the scenes; none is
// empty while there are at least as many frames as segments.
struct CaptureRange {
    std::int64_t first = 0;
    std::int64_t end = 0;
};
CaptureRange capture_segment_range(const CapturePlan& plan, std::int64_t total_frames, const ValueTrack* scene_track,
                                   int segment, int segments);

// True when every capture of the show is sure to meet its end: the scene track's last key is 8
// or 777, whose value then holds for ever.
bool scene_track_reaches_end(const ValueTrack* scene_track);

// The number of frames to capture: stops before the first frame whose scene value ends the show,
// or whose time reaches --to or the music's end. Without a limit and without a sure end the
// count would never end: the caller checks scene_track_reaches_end first.
std::int64_t count_capture_frames(const CapturePlan& plan, const ValueTrack* scene_track);
