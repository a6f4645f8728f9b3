#include "demo/demo_timeline.h"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "assets/texture_loader.h"
#include "demo/presentation_timing.h"
#include "demo/scene_table.h"
#include "demo/scene_snapshot.h"
#include "host/display_host.h"
#include "host/host_input.h"
#include "timeline/track_catalogue.h"

MusicStream music_stream = 0;
TrackSet* timeline_tracks = nullptr;
ValueTrack* scene_track = nullptr;
ValueTrack* value_track1 = nullptr;
ValueTrack* value_track2 = nullptr;
ValueTrack* value_track3 = nullptr;
ValueTrack* value_track4 = nullptr;
ValueTrack* value_track5 = nullptr;
ValueTrack* value_track6 = nullptr;

namespace {

constexpr std::uint32_t ready_poll_ms = 100;
// While it waits, start-up answers the viewer's events at this pace.
constexpr std::uint32_t event_poll_ms = 10;
constexpr std::uint32_t frame_pause_ms = 10;

PresentationTiming presentation_timing;
double frame_read_seconds = 0.0;  // when the frame being drawn read the music clock

// The music clock's own time base, so that the frame times and its callback times compare.
double monotonic_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

bool open_timeline_tracks() {
    timeline_tracks = make_track_set(track_set_name);
    if (timeline_tracks == nullptr) {
        std::printf("%s", "out of memory?\n");
        return false;
    }
    ValueTrack** const handles[] = {&scene_track,  &value_track1, &value_track2, &value_track3,
                                    &value_track4, &value_track5, &value_track6};
    static_assert(std::size(handles) == track_names.size());
    for (std::size_t i = 0; i < track_names.size(); ++i) *handles[i] = open_track(timeline_tracks, track_names[i]);
    return true;
}

void open_music_and_tracks() {
    if (!music_init(44100)) std::printf("%s", "failed to init bass\n");
    music_stream = music_stream_create_file(music_file_path);
    if (music_stream == 0) std::printf("%s", "failed to open tune\n");
    open_timeline_tracks();
}

namespace {

// The pause comes first, so there is one even when the loader is already done; its first turn
// counts from pause_began, so whatever was done since then was done during the pause.
// Sleeps that long while answering the viewer: Escape, the right button, a close request or
// SIGTERM end the show here as they do in the loop.
void sleep_answering_events(double milliseconds) {
    const double until = monotonic_seconds() + milliseconds / 1000.0;
    for (;;) {
        if (host_handle_pending_events()) host_end_show();
        const double left_ms = (until - monotonic_seconds()) * 1000.0;
        if (left_ms <= 0.0) return;
        host_sleep_ms(static_cast<std::uint32_t>(std::min(left_ms + 0.999, double{event_poll_ms})));
    }
}

void wait_for_first_pictures(double pause_began) {
    const double first_wait_ms = ready_poll_ms - (monotonic_seconds() - pause_began) * 1000.0;
    if (first_wait_ms > 0.0) sleep_answering_events(first_wait_ms);
    while (textures_ready.load() < 1) sleep_answering_events(ready_poll_ms);
}

// Draws row 0 into the back buffer and clears it again; the scenes' state is as it was.
void draw_first_frame_unseen() {
    const SceneSnapshot snapshot = scene_snapshot_take();
    draw_timeline_frame(0.0);
    scene_snapshot_restore(snapshot);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The compiling happens in the drawing; waiting for it here keeps it out of the first frame.
    glFinish();
}

}  // namespace

void demo_init() {
    // The first pause is put to use: the music and tracks are opened and the first frame is drawn
    // once, unseen, so that the software renderer's compiling does not hold up the first picture.
    const double pause_began = monotonic_seconds();
    open_music_and_tracks();
    demo_set_shared_gl_state();
    draw_first_frame_unseen();
    wait_for_first_pictures(pause_began);
    music_start();
    music_channel_play(music_stream);  // from here on the music position is the clock; 0 is row 0
}

void demo_set_shared_gl_state() {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The modelview matrix is the identity here, so w = 0 makes this a direction in eye space:
    // light from above and behind the viewer. Lighting itself stays off until a scene needs it.
    const GLfloat ambient[] = {0.0f, 0.0f, 0.0f, 1.0f};
    const GLfloat diffuse[] = {1.0f, 1.0f, 1.0f, 1.0f};
    const GLfloat position[] = {0.0f, 1.0f, 1.0f, 0.0f};
    glLightfv(GL_LIGHT1, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT1, GL_POSITION, position);
    glEnable(GL_LIGHT1);
}

FrameOutcome draw_timeline_frame(double row) {
    // Without a track set the handles stay null; track_value_at reads them as empty tracks.
    const float scene_value = track_value_at(scene_track, row);
    if (SceneRenderer renderer = scene_renderer_for(scene_value)) {
        renderer(row, track_value_at(value_track1, row), track_value_at(value_track2, row),
                 track_value_at(value_track3, row), track_value_at(value_track4, row),
                 track_value_at(value_track5, row), track_value_at(value_track6, row));
        return FrameOutcome::Drawn;
    }
    return scene_ends_show(scene_value) ? FrameOutcome::EndOfShow : FrameOutcome::NothingDrawn;
}

double demo_frame_row() {
    frame_read_seconds = monotonic_seconds();
    return presentation_row(presentation_timing, music_position_seconds(music_stream), rows_per_second);
}

void demo_frame_presented() { presentation_record(presentation_timing, frame_read_seconds, monotonic_seconds()); }

void demo_frame() {
    const double row = demo_frame_row();
    // Ends before presenting, with the music still playing and nothing torn down.
    if (draw_timeline_frame(row) == FrameOutcome::EndOfShow) host_end_show();
    display_host.host_swap_buffers();
    demo_frame_presented();
    host_sleep_ms(frame_pause_ms);
}
