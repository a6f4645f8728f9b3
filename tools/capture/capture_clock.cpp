#include "tools/capture/capture_clock.h"

#include <algorithm>
#include <cmath>

namespace {

struct CaptureClock {
    CapturePlan plan;
    std::int64_t frame = 0;
};

CaptureClock capture_clock_state;

bool nothing_to_open() { return true; }
bool music_decoded_apart(const char*) { return true; }
void play() { capture_clock_state.frame = 0; }
double position_seconds() { return capture_frame_seconds(capture_clock_state.plan, capture_clock_state.frame); }
bool never_paused() { return false; }
void pause_means_nothing(bool) {}
// To the frame at or after that time.
void seek_seconds(double seconds) {
    const CapturePlan& plan = capture_clock_state.plan;
    capture_clock_state.frame = std::max<std::int64_t>(
        0, static_cast<std::int64_t>(std::ceil((seconds - plan.from_seconds) * plan.fps - 1e-9)));
}
MusicSource* no_music_to_replace(MusicSource*) { return nullptr; }
double exact_row() { return capture_frame_row(capture_clock_state.plan, capture_clock_state.frame); }

constexpr ShowClock exact_clock{nothing_to_open, music_decoded_apart, play,         position_seconds, never_paused,
                          pause_means_nothing, seek_seconds,    no_music_to_replace, exact_row};

}  // namespace

const ShowClock& capture_clock() { return exact_clock; }

void capture_clock_set_plan(const CapturePlan& plan) { capture_clock_state = CaptureClock{plan, 0}; }

void capture_clock_at_frame(std::int64_t frame) { capture_clock_state.frame = frame; }
