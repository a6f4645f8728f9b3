#include "demo/show_driver.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "assets/texture_loader.h"
#include "host/display_host.h"
#include "host/host_input.h"
#include "platform/monotonic_clock.h"
#include "platform/music.h"
#include "scenes/scene_view.h"

namespace {

constexpr std::uint32_t ready_poll_ms = 100;
// While it waits, start-up answers the viewer's events at this pace.
constexpr std::uint32_t event_poll_ms = 10;
constexpr std::uint32_t frame_pause_ms = 10;

void swap() { display_host.host_swap_buffers(); }
void say(const char* message) { std::printf("%s", message); }
bool first_pictures_in() { return textures_ready.load() >= 1; }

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
    while (!show_pictures_ready()) sleep_answering_events(ready_poll_ms);
}

}  // namespace

ShowImports desktop_show_imports() { return {music_device_clock(), monotonic_seconds, swap, say, first_pictures_in}; }

void demo_init() {
    // The first pause is put to use: the music and tracks are opened and the first frame is drawn
    // once, unseen, so that the software renderer's compiling does not hold up the first picture.
    const double pause_began = monotonic_seconds();
    show_core_start(desktop_show_imports());
    show_open();
    scene_set_shared_gl_state();
    show_frame_draw_unseen();
    wait_for_first_pictures(pause_began);
    show_play();
}

void demo_frame() {
    if (show_frame_step().outcome == FrameOutcome::EndOfShow) host_end_show();
    host_sleep_ms(frame_pause_ms);
}
