// The capture's exact clock (platform/show_clock.h): no device and no wall clock; it stands at the
// time of the frame being made, which the capture moves on before each frame, and gives the show's
// core that frame's exact row of the plan (capture_frame_row), so that the capture draws every
// frame at the row its time names. The music is the capture's to decode for the MP4
// (capture_music.h): opening the output and the music finds nothing to do. Playing puts the clock
// at the plan's first frame; it has no transport.
//
// Its state (the plan and the frame) is the capture's process-wide variable, defined and written
// only in capture_clock.cpp. Main thread (the one that draws).
#pragma once

#include <cstdint>

#include "platform/show_clock.h"
#include "tools/capture/capture_plan.h"

const ShowClock& capture_clock();
// The plan the frames are counted in, and the frame the clock stands at (0 after a new plan).
void capture_clock_set_plan(const CapturePlan& plan);
void capture_clock_at_frame(std::int64_t frame);

// The capture's frame step: the clock at the frame, and the show's core's frame step
// (show_core.h) on it, whose present (the capture's) finishes the drawing.
void capture_frame_step(std::int64_t frame);
