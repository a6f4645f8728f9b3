#include "demo/show_driver.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "assets/texture_loader.h"
#include "demo/presentation_timing.h"
#include "demo/show_frame.h"
#include "host/display_host.h"
#include "host/host_input.h"
#include "platform/monotonic_clock.h"
#include "scenes/scene_view.h"
#include "scenes/scenes.h"
#include "timeline/track_catalogue.h"

namespace {

MusicStream music_stream = 0;

constexpr std::uint32_t ready_poll_ms = 100;
// While it waits, start-up answers the viewer's events at this pace.
constexpr std::uint32_t event_poll_ms = 10;
constexpr std::uint32_t frame_pause_ms = 10;

PresentationTiming presentation_timing;
double frame_read_seconds = 0.0;  // when the frame being drawn read the music clock

}  // namespace

bool show_music_open() {
    music_stream = music_stream_create_file(music_file_path);
    return music_stream != 0;
}

MusicStream show_music() { return music_stream; }

MusicSource* show_music_replace(MusicSource* source) { return music_stream_replace_source(music_stream, source); }

void open_music_and_tracks() {
    if (!music_init(44100)) std::printf("%s", "failed to init bass\n");
    if (!show_music_open()) std::printf("%s", "failed to open tune\n");
    show_tracks_open();
}

namespace {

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

// The pause comes first, so there is one even when the loader is already done; its first turn
// counts from pause_began, so whatever was done since then was done during the pause.
void wait_for_first_pictures(double pause_began) {
    const double first_wait_ms = ready_poll_ms - (monotonic_seconds() - pause_began) * 1000.0;
    if (first_wait_ms > 0.0) sleep_answering_events(first_wait_ms);
    while (textures_ready.load() < 1) sleep_answering_events(ready_poll_ms);
}

}  // namespace

void demo_init() {
    // The first pause is put to use: the music and tracks are opened and the first frame is drawn
    // once, unseen, so that the software renderer's compiling does not hold up the first picture.
    const double pause_began = monotonic_seconds();
    open_music_and_tracks();
    scene_set_shared_gl_state();
    show_frame_draw_unseen();
    wait_for_first_pictures(pause_began);
    music_start();
    music_channel_play(music_stream);  // from here on the music position is the clock; 0 is row 0
}

double demo_frame_row() {
    frame_read_seconds = monotonic_seconds();
    const double row = presentation_row(presentation_timing, music_position_seconds(music_stream), rows_per_second);
    if (presentation_timing.music_held) particle_hold_step(row);
    return row;
}

void demo_frame_presented() { presentation_record(presentation_timing, frame_read_seconds, monotonic_seconds()); }

void demo_frame_row_restart() { presentation_restart(presentation_timing); }

void demo_frame() {
    const double row = demo_frame_row();
    // Ends before presenting, with the music still playing and nothing torn down.
    if (show_frame_draw(row) == FrameOutcome::EndOfShow) host_end_show();
    display_host.host_swap_buffers();
    demo_frame_presented();
    host_sleep_ms(frame_pause_ms);
}
