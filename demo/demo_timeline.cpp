#include "demo/demo_timeline.h"

#include <GL/gl.h>

#include <cstdint>
#include <cstdio>
#include <iterator>

#include "assets/texture_loader.h"
#include "demo/scene_table.h"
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

void demo_init() {
    // The pause comes first, so there is one even when the loader is already done. Escape, the
    // right button, a close request or SIGTERM end the show here as they do in the loop.
    do {
        for (std::uint32_t waited = 0; waited < ready_poll_ms; waited += event_poll_ms) {
            if (host_handle_pending_events()) host_end_show();
            host_sleep_ms(event_poll_ms);
        }
    } while (textures_ready.load() < 1);
    open_music_and_tracks();
    music_start();
    music_channel_play(music_stream);  // from here on the music position is the clock; 0 is row 0

    demo_set_shared_gl_state();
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

void demo_frame() {
    const double row = music_position_seconds(music_stream) * rows_per_second;
    // Ends before presenting, with the music still playing and nothing torn down.
    if (draw_timeline_frame(row) == FrameOutcome::EndOfShow) host_end_show();
    display_host.host_swap_buffers();
    host_sleep_ms(frame_pause_ms);
}
