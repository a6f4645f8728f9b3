#include "tools/capture/capture_plan.h"

#include <algorithm>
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

namespace {

// What a captured frame of each scene costs, in hundredths of a slide's: the time captures of the
// default show's scenes took at 1280x720 with 4 samples on five cores (2027-01; the tile wall's
// many tiles cost most). A frame whose scene value draws nothing only repeats the frame before
// into the encoder. Whole numbers, so that equal frames add up exactly.
std::int64_t scene_capture_cost(float scene_value) {
    struct Cost {
        float scene;
        std::int64_t cost;
    };
    static constexpr Cost costs[] = {{0, 95}, {1, 145}, {2, 95}, {3, 100}, {4, 110}, {5, 100}, {7, 90}};
    for (const Cost& c : costs) {
        if (c.scene == scene_value) return c.cost;
    }
    return 30;
}

// The first frame of each of the ranges, and the end: where the work before a frame reaches each
// range's share of the whole, each range keeping at least one frame.
std::vector<std::int64_t> segment_starts(const std::vector<std::int64_t>& work_before, int segments) {
    const auto total_frames = static_cast<std::int64_t>(work_before.size()) - 1;
    std::vector<std::int64_t> starts(static_cast<std::size_t>(segments) + 1, total_frames);
    starts[0] = 0;
    for (int k = 1; k < segments; ++k) {
        const std::int64_t share = work_before.back() * k / segments;
        const auto at = std::lower_bound(work_before.begin(), work_before.end(), share) - work_before.begin();
        starts[static_cast<std::size_t>(k)] =
            std::clamp<std::int64_t>(at, starts[static_cast<std::size_t>(k) - 1] + 1, total_frames - (segments - k));
    }
    return starts;
}

}  // namespace

CaptureRange capture_segment_range(const CapturePlan& plan, std::int64_t total_frames, const ValueTrack* scene_track,
                                   int segment, int segments) {
    if (total_frames < segments) {
        return {total_frames * (segment - 1) / segments, total_frames * segment / segments};
    }
    std::vector<std::int64_t> work_before(static_cast<std::size_t>(total_frames) + 1, 0);
    for (std::int64_t frame = 0; frame < total_frames; ++frame) {
        const double row = capture_frame_row(plan, frame);
        work_before[static_cast<std::size_t>(frame) + 1] =
            work_before[static_cast<std::size_t>(frame)] + scene_capture_cost(track_value_at(scene_track, row));
    }
    const std::vector<std::int64_t> starts = segment_starts(work_before, segments);
    return {starts[static_cast<std::size_t>(segment) - 1], starts[static_cast<std::size_t>(segment)]};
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
