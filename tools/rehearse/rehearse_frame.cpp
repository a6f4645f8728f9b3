/*
 * Turns the show's clock into the row to draw, trying the loop's wrap before the stop at the end.
 */
#include "tools/rehearse/rehearse_frame.h"

#include <GL/gl.h>

void rehearse_move_to_row(double row) { show_seek_seconds(seconds_of_row(row)); }

double rehearse_frame_row(const TransportLoop& loop, double end_row) {
    double row = show_row_now();
    if (const auto wrap = loop_wrap(loop, row)) {
        rehearse_move_to_row(*wrap);
        row = *wrap;
    }
    // The pause test makes the stop happen once, not on every later frame; with end_row 1000, row
    // 1000.4 becomes 1000.
    if (end_row >= 0 && row >= end_row && !show_paused()) {
        show_set_paused(true);
        rehearse_move_to_row(end_row);
        row = end_row;
    }
    return row;
}

FrameOutcome rehearse_frame_draw(double row) {
    const FrameOutcome outcome = show_draw(row);
    if (outcome != FrameOutcome::Drawn) glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return outcome;
}
