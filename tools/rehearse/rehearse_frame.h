// The rehearsal's frame on the show's core (demo/show_core.h): the core's row, then the
// rehearsal's own rules (a loop wraps back to its start; at the show's end the music pauses there
// and the rehearsal waits for the next key, where the show would end), and the row drawn, the
// picture cleared where the scene track draws nothing. The overlay and the panel are drawn over it
// by the rehearsal's main, which then presents.
// Main thread only.
#pragma once

#include "demo/show_core.h"
#include "tools/rehearse/rehearse_transport.h"

// Moves the music to the row, and with it the next frame's row, even back.
void rehearse_move_to_row(double row);

// The row of the frame now; end_row < 0: the show's end is not known.
double rehearse_frame_row(const TransportLoop& loop, double end_row);

FrameOutcome rehearse_frame_draw(double row);
