// The show's clock, as the show's core (demo/show_core.h) sees it: one record of functions, filled
// by whatever plays the music. Three fill it: the SDL audio device (platform/music.h:
// music_device_clock), Web Audio (platform/web/web_audio.h: web_audio_clock) and the capture's
// exact clock (tools/capture/capture_clock.h), which stands at the time of the frame being made.
// A clock plays one piece of music at a time, the one open_music opened; without a device or
// without music it runs on a monotonic wall clock from play on.
//
// Threads: the thread that draws calls every function (the main thread in the programs).
#pragma once

#include "platform/music_source.h"

struct ShowClock {
    // Opens the output (false: none; the show plays on the silent clock) and the music file
    // (false: it cannot be opened; the silent clock too).
    bool (*open_output)();
    bool (*open_music)(const char* path);
    // Starts the music from its first sample (the silent clock from now, without music).
    void (*play)();
    // Seconds of music heard now; 0 before play; never backwards except where a seek moves it.
    double (*position_seconds)();
    // The transport, which a rehearsal uses; a clock without one (the web page's, the capture's)
    // leaves these four nullptr. Whether the music stands paused, and pausing or resuming it.
    bool (*paused)();
    void (*set_paused)(bool paused);
    // Moves the music to that many seconds (at least 0).
    void (*seek_seconds)(double seconds);
    // Plays the source in place of the music from the position on; the old source comes back for
    // the caller to close, or nullptr, with nothing changed, when no music plays.
    MusicSource* (*replace_music)(MusicSource* source);
    // For a clock that knows the row each frame is seen at (the capture's, whose frames are
    // drawn at exact rows): that row. nullptr for a clock that is heard, whose row the core aims
    // at the moment the picture reaches the screen.
    double (*exact_row)();
};
