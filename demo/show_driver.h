// The show's driver. demo_init (once, on the main thread, after the host has set up GL and started
// the loader) opens the music and the seven tracks and draws the first frame once, unseen, during
// the pause that waits for the first pictures (answering the host's events meanwhile, so that the
// viewer can end the show already), then starts playback. demo_frame (every idle turn of the
// host's loop) turns the music position into a row for the moment the frame will be seen, draws
// the frame of that row (show_frame.h), ends the show on 8 or 777, presents and sleeps.
//
// The music stream is the show's process-wide variable, defined and written only in
// show_driver.cpp; a tool that plays the show (the rehearsal) opens, reads and replaces it
// through the functions below.
// Main thread only.
#pragma once

#include "platform/music.h"

void demo_init();
void demo_frame();
// The part of demo_init that opens the audio device, the music and the tracks, printing the show's
// messages when one of them fails.
void open_music_and_tracks();

// Opens music_file_path (track_catalogue.h) as the show's music. false when it cannot be opened:
// the show then plays on the silent clock.
bool show_music_open();
// The show's music, for the music_* functions; 0 when there is none.
MusicStream show_music();
// Plays the source in place of the show's music from the current position on (see
// music_stream_replace_source): the old source comes back for the caller to close, or nullptr when
// the show has no music playing, and then nothing changed.
MusicSource* show_music_replace(MusicSource* source);

// The row demo_frame draws: the music position now, aimed at the moment the frame will be seen.
// Never below the row of the frame before. When the music position has not moved since the frame
// before, the star field holds its step at this row (particle_hold_step).
double demo_frame_row();
// Tells that aim that the frame of the last demo_frame_row has just been presented.
void demo_frame_presented();
// After a seek of the show's music (a tool's): the next row follows the new position, even back.
void demo_frame_row_restart();
