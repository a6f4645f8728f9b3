// Music playback and the show's clock: one MP3 file decoded with libmpg123 as it plays, fed to
// the default output device through an SDL2 audio callback (16-bit stereo at the rate asked for;
// SDL converts to whatever the hardware takes). A file at another rate is resampled by libmpg123,
// a mono file plays on both channels. The compressed file is read into memory when it is opened,
// so the audio thread never waits on the disk; decoding happens in the callback, a buffer at a time.
//
// Threads: every function here is called on the main thread. The audio callback runs on SDL's
// audio thread; it only decodes or copies into the device buffer and publishes its counters.
// The position is what is being heard now; it never goes backwards. Without a device, or
// without music, the position runs on a monotonic wall clock from music_channel_play on, and it
// keeps running after the music has ended.
#pragma once

#include "platform/music_clock.h"

#include <cstdint>

using MusicStream = std::uint32_t;  // 0: no stream

// Opens the default output device at this rate (stereo), paused. false: no device; the show runs
// silent. A second call closes the device the first one opened and starts afresh.
bool music_init(int rate_hz);
// Opens the MP3 file for playback from its first sample; 0 when it cannot be opened.
MusicStream music_stream_create_file(const char* path);
// Starts the output device.
void music_start();
// Starts playback of the stream (also of stream 0: the wall clock starts here), and the device
// with it. Playback happens once: later calls change nothing.
void music_channel_play(MusicStream stream);
// Seconds of music heard since playback began; 0.0 before music_channel_play and for any stream
// other than the one played.
double music_position_seconds(MusicStream stream);
// What the audio callback last published: frames handed to the device since playback began and
// the monotonic time of that callback (steady_clock seconds). All zero before the first callback
// of a playing stream. For measurements: the pace of the device against the position's pace.
MusicClockSample music_published_counters();
