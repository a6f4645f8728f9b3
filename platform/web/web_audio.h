// Music playback and the show's clock in a browser: the music (MP3, WAV or Ogg Vorbis) decoded as it plays
// (platform/music_source.h, a chunk at a time, a few seconds ahead of what is heard, from a timer of
// its own that runs on while the page is hidden and its animation frames stop) and handed to Web
// Audio as buffers scheduled back to back at exact times on the audio context's clock, never one
// over another: a buffer that comes too late moves the music on (a gap, during which the clock
// stands still). The
// position is what is being heard now: the context's output timestamp (the context time at the
// speaker, and when that was), carried forward to this moment. Without music the position runs
// on the page's monotonic clock from web_audio_play on; after the music ends the context's clock
// keeps running, so the show always reaches its end. A context whose music is not heard within a
// few seconds of the start (a browser without a sound device: the context stays suspended, or
// its clock stands) gives way to that silent clock too.
//
// Threads: the browser's main thread only (the page has no other). Making the context takes the
// browser a while (the better part of a second in headless Chromium here), so the page makes it
// while it loads; the browser keeps it suspended until web_audio_resume is called while the page
// handles a viewer's gesture.
#pragma once

#include "platform/music_source.h"
#include "platform/show_clock.h"

// Makes (once) the page's audio context; false when the browser has no Web Audio. The show then
// runs silent.
bool web_audio_init();
// Asks the context to run; from the handler of a viewer's gesture.
void web_audio_resume();
// The context's rate, which sources are decoded at; 44100 before web_audio_init.
long web_audio_rate_hz();
// Starts playback of the source from its first frame (nullptr: the silent clock) a moment from
// now, stopping whatever played before, and the timer that feeds it. The source stays the caller's.
void web_audio_play(MusicSource* source);
// Stops every scheduled buffer and the timer; the position stands still at 0 until the next
// web_audio_play.
void web_audio_stop();
// Seconds of music heard now; 0 before playback; never backwards. Switches to the silent clock
// when no music has been heard a few seconds after web_audio_play.
double web_audio_position_seconds();
// Whether playback switched to the silent clock since the last call (once per web_audio_play).
bool web_audio_take_fell_silent();

// The show's clock on Web Audio (platform/show_clock.h): web_audio_init as its output, the music
// file opened at the context's rate and kept here, played from its first frame by play (again on
// every play), web_audio_position_seconds as its position. No transport.
const ShowClock& web_audio_clock();
