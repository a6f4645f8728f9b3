// Music playback and the show's clock: one music file (MP3, WAV or Ogg Vorbis, by its content:
// platform/music_source.h) decoded as it plays, fed to the default output device through an SDL2
// audio callback (16-bit stereo at the rate asked for; SDL converts to whatever the hardware
// takes). A file at another rate is resampled, a mono file plays on both channels. The file is
// read into memory when it is opened, so the audio thread never waits on the disk; decoding
// happens in the callback, a buffer at a time.
//
// Threads: every function here is called on the main thread. The audio callback runs on SDL's
// audio thread; it only decodes or copies into the device buffer and publishes its counters.
// The position is what is being heard now; it never goes backwards except where a seek moves it.
// Without a device, or without music, the position runs on a monotonic wall clock from
// music_play on, and it keeps running after the music has ended. The player plays one piece of
// music, the one music_open_file opened; the show reads it through the show's clock
// (music_device_clock below).
//
// The show only plays. Tools that rehearse it also seek, pause and swap the file: a seek restarts
// the clock at the new place exactly as playback starts at 0 (the position waits there until the
// new music reaches the speaker, then runs), so the picture follows the music and never leads it.
#pragma once

#include "platform/music_clock.h"
#include "platform/music_source.h"
#include "platform/show_clock.h"

#include <cstddef>

struct MusicClick;  // platform/music_clicks.h

// Opens the default output device at this rate (stereo), paused. false: no device; the show runs
// silent. A second call closes the device the first one opened and starts afresh, without music.
bool music_init(int rate_hz);
// Opens the music file as the music playback plays, from its first sample; false, and no music,
// when it cannot be opened. Once playback has begun it changes nothing and answers false.
bool music_open_file(const char* path);
// Starts the output device (silent until music_play).
void music_start();
// Starts playback of the music (without music, the wall clock starts here) on the device that
// music_start started. Playback happens once: later calls change nothing.
void music_play();
// Seconds of music heard since playback began; 0.0 before music_play.
double music_position_seconds();
// Moves the music to that many seconds (at least 0; past the end it is silent and the clock runs
// on from there), to the nearest sample. Nothing before playback.
void music_seek_seconds(double seconds);
// Pauses (the position stops where it is and the device plays silence) or resumes (the music goes
// on from the very sample the position stopped at). Nothing before playback.
void music_set_paused(bool paused);
bool music_paused();
// Scrubbing: while paused, plays a grain of grain_seconds (at most 1) of the music from
// position_seconds, faded in and out, without moving the position; a new grain cuts off the one
// playing. The audio callback renders it from the source as it renders playback (no allocation, no
// lock of its own). Nothing while playing, without a device, or before playback.
void music_play_grain(double position_seconds, double grain_seconds);
// For measurements: the monotonic time of the callback that began handing the latest grain to the
// device; 0 before the first grain.
double music_grain_started_seconds();
// Plays this source in place of the music from the current position on (the old source comes
// back for the caller to close, now that nothing renders it). The source must decode at the
// player's rate (music_rate_hz). nullptr, and nothing changed, before playback or without music.
MusicSource* music_replace_source(MusicSource* source);
// The metronome: these clicks (frames of the music at music_rate_hz, ascending) are mixed into the
// music as it plays, each on its own frame; nullptr or 0 stops them. The list is the caller's: it
// must stay as it is until the next call, after which the audio callback no longer reads the old
// one (the swap happens under the device's lock). Nothing without a device.
void music_set_clicks(const MusicClick* clicks, std::size_t count);
// The rate sources are decoded at: the device's, or without one the rate music_init was given.
long music_rate_hz();
// What the audio callback last published: frames handed to the device since playback began (or
// since the latest seek or resume) and the monotonic time of that callback (steady_clock
// seconds). All zero before the first callback of playing music. For measurements: the pace of
// the device against the position's pace.
MusicClockSample music_published_counters();

// The show's clock on this player (platform/show_clock.h): the device opened at 44100 Hz,
// music_open_file, music_start and music_play as its play, and the functions above.
const ShowClock& music_device_clock();
