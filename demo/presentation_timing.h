// Chooses each frame's row for the moment its picture will be on screen, not the moment the
// frame reads the music clock: drawing and swapping take time, and a picture then stays up until
// the next one replaces it. The frame loop reports when each frame read the clock and when its
// swap returned; the row is the music position plus the smoothed time from clock read to
// presentation plus half the smoothed time between presentations (the middle of the span the
// picture is seen), bounded, and never below the row of the frame before.
//
// Threads: pure arithmetic on a record owned by the one thread that draws (the main thread in the
// show). Times are seconds of one monotonic clock.
#pragma once

struct PresentationTiming {
    int frames_recorded = 0;        // counts to 2: the first lead and the first interval stand alone
    double lead_seconds = 0.0;      // smoothed: clock read to presentation
    double interval_seconds = 0.0;  // smoothed: one presentation to the next
    double last_presented = 0.0;
    double ahead_seconds = 0.0;     // what presentation_row adds to the music position
    double last_music_seconds = 0.0;
    bool music_held = false;        // the latest frame read the same music position as the one before
    double last_row = 0.0;
};

// No frame takes longer than this to reach the screen, nor stays up longer, for the purpose of
// aiming: a frame held up by the system (a window being mapped, a swapped-out page) must not make
// the show run ahead of its music.
inline constexpr double presentation_max_ahead_seconds = 0.1;
// Weight of the newest frame in the smoothed measures.
inline constexpr double presentation_smoothing = 1.0 / 16.0;
// The largest change of the aim from one frame to the next, so that the row's pace stays even.
inline constexpr double presentation_max_aim_change_seconds = 0.001;

// The row of a frame that read the music position `music_seconds`. Before the music has started
// (position 0) the row is 0: nothing tells when its first sound will come. The aim is adjusted on
// every frame, so the row moves on with the music clock, which runs with the wall clock between
// its updates. While the position stands still (paused, or waiting for its sound to reach the
// speaker) only the aim's settling can move the row; music_held then tells the caller that the
// frame shows the music time of the frame before, for the scenes that step once per frame (the
// star field holds its step: particle_hold_step).
double presentation_row(PresentationTiming& timing, double music_seconds, double rows_per_second);

// After the music was moved (a seek): the row starts afresh from the new position, back or ahead;
// the measured times to presentation and between presentations are the machine's and stay.
void presentation_restart(PresentationTiming& timing);

// After a frame's swap returned: when the frame read the clock and when its picture was presented.
void presentation_record(PresentationTiming& timing, double read_seconds, double presented_seconds);
