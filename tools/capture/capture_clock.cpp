/*
 * Keeps one plan and frame number in file-wide state and works out the seconds and the row from
 * them at each call, through the plain functions that the show's core gets as its clock.
 */
#include "tools/capture/capture_clock.h"

#include "demo/show_core.h"

namespace {

struct CaptureClock {
    CapturePlan plan;
    std::int64_t frame = 0;
};

CaptureClock capture_clock_state;

bool nothing_to_open() { return true; }
bool music_decoded_apart(const char*) { return true; }
// Frame 0 is the plan's first even for a segment: one that begins at frame 500 gets there by its
// first capture_frame_step.
void play() { capture_clock_state.frame = 0; }
double position_seconds() { return capture_frame_seconds(capture_clock_state.plan, capture_clock_state.frame); }
double exact_row() { return capture_frame_row(capture_clock_state.plan, capture_clock_state.frame); }

// No transport: a capture's frames are chosen by capture_clock_at_frame.
constexpr ShowClock exact_clock{nothing_to_open, music_decoded_apart, play, position_seconds,
                                nullptr,         nullptr,             nullptr, nullptr,
                                exact_row};

}  // namespace

const ShowClock& capture_clock() { return exact_clock; }

void capture_clock_set_plan(const CapturePlan& plan) { capture_clock_state = CaptureClock{plan, 0}; }

void capture_clock_at_frame(std::int64_t frame) { capture_clock_state.frame = frame; }

void capture_frame_step(std::int64_t frame) {
    // Must come before the show's step, which would otherwise draw at the previous frame's row.
    capture_clock_at_frame(frame);
    show_frame_step();
}
