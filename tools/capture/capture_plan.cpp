#include "tools/capture/capture_plan.h"

#include "demo/scene_table.h"
#include "timeline/track_catalogue.h"

double capture_frame_seconds(const CapturePlan& plan, std::int64_t frame) {
    return plan.from_seconds + static_cast<double>(frame) / plan.fps;
}

double capture_frame_row(const CapturePlan& plan, std::int64_t frame) {
    return plan.from_seconds * rows_per_second + static_cast<double>(frame) * rows_per_second / plan.fps;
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
