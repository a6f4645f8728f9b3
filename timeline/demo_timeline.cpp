#include "timeline/demo_timeline.h"

#include <GL/gl.h>
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "assets/texture_loader.h"
#include "host/display_host.h"
#include "timeline/scene_table.h"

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

constexpr char music_path[] = "res/Tovrel - Zeppelund.mp3";
constexpr Uint32 ready_poll_ms = 100;
constexpr Uint32 frame_pause_ms = 10;

// Without a track set the handles stay null; they read like empty tracks.
float value_at(const ValueTrack* track, double row) {
    return track != nullptr ? track_value_at(track, row) : 0.0f;
}

}  // namespace

bool open_timeline_tracks() {
    timeline_tracks = make_track_set("sync");
    if (timeline_tracks == nullptr) {
        std::printf("%s", "out of memory?");
        return false;
    }
    scene_track = open_track(timeline_tracks, "scene");
    value_track1 = open_track(timeline_tracks, "track1");
    value_track2 = open_track(timeline_tracks, "track2");
    value_track3 = open_track(timeline_tracks, "track3");
    value_track4 = open_track(timeline_tracks, "track4");
    value_track5 = open_track(timeline_tracks, "track5");
    value_track6 = open_track(timeline_tracks, "track6");
    return true;
}

void open_music_and_tracks() {
    if (!music_init(44100)) std::printf("%s", "failed to init bass");
    music_stream = music_stream_create_file(music_path);
    if (music_stream == 0) std::printf("%s", "failed to open tune");
    open_timeline_tracks();
}

void demo_init() {
    // The pause comes first, so there is one even when the loader is already done.
    do {
        SDL_Delay(ready_poll_ms);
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
    const float scene_value = value_at(scene_track, row);
    if (SceneRenderer renderer = scene_renderer_for(scene_value)) {
        renderer(row, value_at(value_track1, row), value_at(value_track2, row), value_at(value_track3, row),
                 value_at(value_track4, row), value_at(value_track5, row), value_at(value_track6, row));
        return FrameOutcome::Drawn;
    }
    return scene_ends_show(scene_value) ? FrameOutcome::EndOfShow : FrameOutcome::NothingDrawn;
}

void demo_frame() {
    const double row = music_position_seconds(music_stream) * rows_per_second;
    if (draw_timeline_frame(row) == FrameOutcome::EndOfShow) {
        // Ends before presenting, with the music still playing and nothing torn down.
        std::fflush(stdout);
        std::_Exit(0);
    }
    display_host.host_swap_buffers();
    SDL_Delay(frame_pause_ms);
}
