/*
 * Turns a row into one drawn picture. show_tracks_open fills the track handles, and a draw then
 * samples the scene track first, since that value picks the renderer that receives the row and the
 * other six values. Drawing before the tracks are opened works on null handles.
 */
#include "demo/show_frame.h"

#include <GL/gl.h>

#include <cstdio>
#include <iterator>

#include "demo/scene_table.h"
#include "scenes/scene_state.h"
#include "timeline/track_catalogue.h"

namespace {

TrackSet* timeline_tracks = nullptr;
ValueTrack* scene_track = nullptr;
ValueTrack* value_track1 = nullptr;
ValueTrack* value_track2 = nullptr;
ValueTrack* value_track3 = nullptr;
ValueTrack* value_track4 = nullptr;
ValueTrack* value_track5 = nullptr;
ValueTrack* value_track6 = nullptr;

// In the order of track_names.
ValueTrack** const track_handles[] = {&scene_track,  &value_track1, &value_track2, &value_track3,
                                      &value_track4, &value_track5, &value_track6};
// A name added to the catalogue without a handle stops the build here; the loop in
// show_tracks_open, bounded by track_names, would otherwise run past track_handles.
static_assert(std::size(track_handles) == track_names.size());

}  // namespace

bool show_tracks_open() {
    timeline_tracks = make_track_set(track_set_name);
    if (timeline_tracks == nullptr) {
        std::printf("%s", "out of memory?\n");
        return false;
    }
    for (std::size_t i = 0; i < track_names.size(); ++i) *track_handles[i] = open_track(timeline_tracks, track_names[i]);
    return true;
}

const ValueTrack* show_track(std::size_t index) {
    return index < std::size(track_handles) ? *track_handles[index] : nullptr;
}

void show_track_replace_keys(std::size_t index, std::vector<Keyframe>& keys) {
    if (index < std::size(track_handles)) track_replace_keys(*track_handles[index], keys);
}

FrameOutcome show_frame_draw(double row) {
    // Without a track set the handles stay null; track_value_at reads them as empty tracks.
    const float scene_value = track_value_at(scene_track, row);
    if (SceneRenderer renderer = scene_renderer_for(scene_value)) {
        renderer(row, track_value_at(value_track1, row), track_value_at(value_track2, row),
                 track_value_at(value_track3, row), track_value_at(value_track4, row),
                 track_value_at(value_track5, row), track_value_at(value_track6, row));
        return FrameOutcome::Drawn;
    }
    // Reached only when no renderer was found, so a scene value that has a renderer draws and is
    // not tested for the end.
    return scene_ends_show(scene_value) ? FrameOutcome::EndOfShow : FrameOutcome::NothingDrawn;
}

void show_frame_draw_unseen() {
    // Taken before the draw, because a renderer may change this state and the first visible frame
    // would then start from the altered one.
    const SceneState state = scene_state_take();
    show_frame_draw(0.0);
    scene_state_restore(state);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glFinish();
}
