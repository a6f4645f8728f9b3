// Music playback and the show's clock: one MP3 file decoded with libmpg123 as it plays, fed to
// the default output device through an SDL2 audio callback.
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

// Opens the default output device at this rate (stereo). false: no device; the show runs silent.
bool music_init(int rate_hz);
// Opens the MP3 file for playback from its first sample; 0 when it cannot be opened.
MusicStream music_stream_create_file(const char* path);
// Starts the output device.
void music_start();
// Starts playback of the stream (also of stream 0: the wall clock starts here).
void music_channel_play(MusicStream stream);
// Seconds of music heard since playback began; 0.0 before music_channel_play.
double music_position_seconds(MusicStream stream);
// What the audio callback last published: frames handed to the device since playback began and
// the monotonic time of that callback (steady_clock seconds). All zero before the first callback
// of a playing stream. For measurements: the pace of the device against the position's pace.
MusicClockSample music_published_counters();
