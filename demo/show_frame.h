// The show's frame at a row: the one track set and the seven tracks of the track catalogue, opened
// from res/ in the working folder, evaluated at a row, and the scene the scene track names there
// drawn. The show's driver draws every frame through show_frame_draw, and so do the tools that
// draw the show (capture, rehearsal, the figures), so that they draw exactly what the show draws.
//
// The track set and the track handles are the show's process-wide variables, defined and written
// only in show_frame.cpp; everyone else reads the tracks through show_track.
// Main thread only (the thread that draws).
#pragma once

#include <cstddef>
#include <vector>

#include "timeline/value_tracks.h"

// Makes the track set and opens its seven tracks. false, after printing "out of memory?", when
// the track set cannot be made; every track then reads as empty.
bool show_tracks_open();

// The track of track_names[index] (0 the scene track, 1 to 6 the values); nullptr before the
// tracks are opened, when the set could not be made, or for an index beyond them.
const ValueTrack* show_track(std::size_t index);

// Gives the track of track_names[index] these keys in place of its own (see track_replace_keys:
// the old keys come back in `keys`). Nothing for a track that is not open.
void show_track_replace_keys(std::size_t index, std::vector<Keyframe>& keys);

enum class FrameOutcome { Drawn, NothingDrawn, EndOfShow };
// Evaluates the tracks at the row and calls the scene's renderer; presents nothing, sleeps never.
FrameOutcome show_frame_draw(double row);

// Draws row 0 into the back buffer and clears it again, the scenes' state left as it was, and
// waits for the GL to finish: the driver compiles what the first drawing needs (a shader, a
// program) during the drawing, which is so kept out of the first frame that is seen.
void show_frame_draw_unseen();
