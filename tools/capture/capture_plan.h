// Which frames a capture holds: the row each frame is drawn at and where the capture stops (the
// show's end code, --to, or the end of the music, whichever comes first). Pure; main thread
// (it reads the scene track).
#pragma once

#include <cstdint>
#include <optional>

#include "timeline/value_tracks.h"

struct CapturePlan {
    double from_seconds = 0.0;
    int fps = 60;
    std::optional<double> to_seconds;     // frames with a time before it
    std::optional<double> music_seconds;  // frames with a time before the music's end
};

// The frame's time in seconds and its row. The row is from x 20 + n x 20 / fps, which is exact
// whenever n / fps x 20 is a whole number, so a frame meant for a key's row lands on it exactly.
double capture_frame_seconds(const CapturePlan& plan, std::int64_t frame);
double capture_frame_row(const CapturePlan& plan, std::int64_t frame);

// True when every capture of the show is sure to meet its end: the scene track's last key is 8
// or 777, whose value then holds for ever.
bool scene_track_reaches_end(const ValueTrack* scene_track);

// The number of frames to capture: stops before the first frame whose scene value ends the show,
// or whose time reaches --to or the music's end. Without a limit and without a sure end the
// count would never end: the caller checks scene_track_reaches_end first.
std::int64_t count_capture_frames(const CapturePlan& plan, const ValueTrack* scene_track);
