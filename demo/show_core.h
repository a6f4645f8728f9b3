// The show's core: start reading here. The show is the music, the seven tracks and the scenes;
// every program that plays it (the desktop program, demo/show_driver.cpp; the web page,
// demo/web/page_show.cpp; the capture, tools/capture; the rehearsal, tools/rehearse) is a thin
// host of this core. A host hands the core, once, the one record of what it needs from outside
// (ShowImports: the clock, now, present, log, the pictures' readiness) and calls its functions.
//
// A frame: the row for the clock's reading (show_row_now: the music position aimed at the moment
// the picture will be seen; the exact row of a capture's clock), the row drawn (show_draw: the
// tracks evaluated, the scene track's renderer called; 8 or 777 end the show), the picture
// presented by the host's present, and show_presented, which tells the aim when that was.
// show_frame_step is the four in one, for the hosts that do nothing in between.
//
// The rules that make the row exist here and nowhere else: the row moves on with the clock
// between its updates and never goes back, except after a seek (show_seek_seconds); while the
// music position stands still the star field holds its step (particle_hold_step); paused, the
// row is exactly where the music stands.
//
// The core's process-wide state (the imports and the presentation's measures) is defined and
// written only in show_core.cpp; the tracks are show_frame.cpp's. Main thread (the thread that
// draws) only.
#pragma once

#include "demo/show_frame.h"
#include "platform/show_clock.h"

// What the core takes from its host, in the way of an import table.
struct ShowImports {
    ShowClock clock;
    double (*now_seconds)();  // the monotonic clock the presentation's times are measured on
    void (*present)();        // the frame drawn whole: the swap, or what stands for it
    // The show's messages when opening fails ("failed to init bass", ...); nullptr: the host says
    // its own from show_open's answer.
    void (*log)(const char* message);
    bool (*pictures_ready)();  // the first pictures are in: the show may start
};

// Takes the host's imports; first of all, before anything below.
void show_core_start(const ShowImports& imports);

// Opens the clock's output, the music (music_file_path) and the tracks, in that order, logging
// the show's message for each that fails; the show then plays on the silent clock, or with empty
// tracks.
struct ShowOpened {
    bool output = false;
    bool music = false;
    bool tracks = false;
};
ShowOpened show_open();

// Whether the first pictures are in (the import's answer).
bool show_pictures_ready();

// Starts the music from its start (the web page plays again this way) with the row at 0.
void show_play();

// The row to present for the clock now: see the rules above. Reads now_seconds for the aim.
double show_row_now();
// Draws the row (show_frame_draw); presents nothing.
FrameOutcome show_draw(double row);
// The frame of the latest show_row_now has just been presented.
void show_presented();

struct ShowFrame {
    double row = 0.0;
    FrameOutcome outcome = FrameOutcome::Drawn;
};
// One frame: the row now, drawn, presented and recorded; at the show's end nothing is presented,
// the end left to the host.
ShowFrame show_frame_step();

// The transport, on a clock that has one (nothing, false or nullptr on one without: see
// platform/show_clock.h). Moves the music; the next row follows the new position, even back.
void show_seek_seconds(double seconds);
// Whether the clock stands paused; pausing or resuming it.
bool show_paused();
void show_set_paused(bool paused);

// The rehearsal's needs: this music in place of the show's (the old source comes back to close;
// nullptr when no music plays); new keys for a track are show_frame.h's show_track_replace_keys,
// which reads and replaces the tracks the core draws.
MusicSource* show_replace_music(MusicSource* source);
