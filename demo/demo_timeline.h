// The demo driver: demo_init (once, on the main thread, after the host has set up GL and started
// the loader) pauses and waits for the first images, opening the music and the seven tracks and
// drawing each scene once unseen while it pauses and handling the host's events while it waits
// (so that the viewer can end the show already), then starts playback; demo_frame (every idle
// turn of the host's loop) turns the music position into a row for the moment the frame will be
// seen, draws the scene the scene track names there, ends the show on 8 or 777, presents and
// sleeps.
// Main thread only.
#pragma once

#include "platform/music.h"
#include "timeline/value_tracks.h"

// The show's music, relative to the working directory.
inline constexpr char music_file_path[] = "res/Tovrel - Zeppelund.mp3";

extern MusicStream music_stream;
extern TrackSet* timeline_tracks;
extern ValueTrack* scene_track;
extern ValueTrack* value_track1;
extern ValueTrack* value_track2;
extern ValueTrack* value_track3;
extern ValueTrack* value_track4;
extern ValueTrack* value_track5;
extern ValueTrack* value_track6;

void demo_init();
void demo_frame();
void open_music_and_tracks();
// The GL state every scene relies on: black clear colour, alpha blending and the one light. Part of
// demo_init; tools that draw scenes outside the show call it too, with the modelview at identity.
void demo_set_shared_gl_state();

// Opens the track set and its seven tracks of the track catalogue (part of open_music_and_tracks; tools call it
// alone). false, after printing "out of memory?", when the track set cannot be made.
bool open_timeline_tracks();

// The row demo_frame draws: the music position now, aimed at the moment the frame will be seen.
// Never below the row of the frame before.
double demo_frame_row();
// Tells that aim that the frame of the last demo_frame_row has just been presented.
void demo_frame_presented();

enum class FrameOutcome { Drawn, NothingDrawn, EndOfShow };
// Evaluates the tracks at the row and calls the scene's renderer; presents nothing, sleeps never.
// What demo_frame does between reading the clock and presenting, and what a capture tool needs.
FrameOutcome draw_timeline_frame(double row);
