#include "tools/capture/capture_plan.h"

#include <cmath>

#include "demo/scene_table.h"
#include "timeline/track_catalogue.h"

namespace {

// The frame of a capture from 0 that the plan's first frame is, when it is one.
std::optional<double> first_frame_on_grid(const CapturePlan& plan) {
    const double frames = plan.from_seconds * plan.fps;
    const double whole = std::round(frames);
    if (std::abs(frames - whole) > 1e-6) return std::nullopt;
    return whole;
}

}  // namespace

double capture_frame_seconds(const CapturePlan& plan, std::int64_t frame) {
    return plan.from_seconds + static_cast<double>(frame) / plan.fps;
}

double capture_frame_row(const CapturePlan& plan, std::int64_t frame) {
    if (const std::optional<double> first = first_frame_on_grid(plan)) {
        return (*first + static_cast<double>(frame)) * rows_per_second / plan.fps;
    }
    return plan.from_seconds * rows_per_second + static_cast<double>(frame) * rows_per_second / plan.fps;
}

std::vector<double> capture_rows_before(const CapturePlan& plan, std::int64_t first_frame) {
    std::vector<double> rows;
    const CapturePlan from_start{0.0, plan.fps, std::nullopt, std::nullopt};
    for (std::int64_t frame = 0; capture_frame_seconds(from_start, frame) < plan.from_seconds; ++frame) {
        // A plan off the grid of a capture from 0 takes its grid's frames up to its start.
        const double row = capture_frame_row(from_start, frame);
        if (row >= capture_frame_row(plan, 0)) break;
        rows.push_back(row);
    }
    for (std::int64_t frame = 0; frame < first_frame; ++frame) rows.push_back(capture_frame_row(plan, frame));
    return rows;
}

CaptureRange capture_segment_range(std::int64_t total_frames, int segment, int segments) {
    return {total_frames * (segment - 1) / segments, total_frames * segment / segments};
}

bool scene_track_reaches_end(const ValueTrack* scene_track) {
    // An end value held only between two keys may fall between two frames at a low rate; the
    // last key's value holds for ever, so every frame after it sees it.
    return scene_track != nullptr && !scene_track->keys.empty() && scene_ends_show(scene_track->keys.back().value);
}

std::int64_t count_capture_frames(const CapturePlan& plan, const ValueTrack* scene_track) {
    std::int64_t frame = 0;
    for (;; ++frame) {
        const double seconds = capture_frame_seconds(plan, frame);
        if (plan.to_seconds && seconds >= *plan.to_seconds) break;
        if (plan.music_seconds && seconds >= *plan.music_seconds) break;
        if (scene_ends_show(track_value_at(scene_track, capture_frame_row(plan, frame)))) break;
    }
    return frame;
}
