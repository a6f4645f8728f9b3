// The arithmetic of the music clock, free of any device: what is being heard now, from the
// counters the audio callback publishes, and the smoothing that keeps the reported position
// moving forward at an even pace.
//
// Threads: pure functions; a MusicClockSmoother belongs to the one thread that asks for the
// position (the main thread in the show). All times are seconds of one monotonic clock.
#pragma once

#include <cstdint>

#include <string_view>

// What one audio callback publishes: every frame handed to the device since playback began,
// counted after this callback's buffer, and when that callback ran. Of those frames,
// stand_in_frames were silence handed in place of music that was not loaded yet: they pass the
// speaker but are no music time.
struct MusicClockSample {
    std::int64_t frames_handed = 0;
    double callback_seconds = 0.0;
    std::int64_t stand_in_frames = 0;
};

// Periods the device still holds when a callback returns, when nothing better is known for the
// driver: the buffer just filled and the one that is playing. SDL2 reports no finer latency.
inline constexpr std::int32_t music_clock_held_periods = 2;

struct MusicClockDevice {
    double rate_hz = 44100.0;
    std::int32_t period_frames = 1024;  // frames per callback
    double held_periods = music_clock_held_periods;  // see music_clock_held_periods_for_driver
};

// Periods between a callback's return and the moment its first frame is heard (or, without a
// speaker, consumed), for SDL's audio driver of that name, as measured from outside: the dummy
// driver consumes a buffer during the period after its callback; PulseAudio (and PipeWire's
// PulseAudio layer, which SDL also names "pulseaudio") holds its own buffer as well. Drivers
// that were never measured get music_clock_held_periods.
double music_clock_held_periods_for_driver(std::string_view driver);

// What one callback adds to MusicClockSample::stand_in_frames: the part of its buffer that is
// silence standing in for music still to come. Silence after the music has ended is music time
// (the clock keeps running to the show's end), so nothing is added once it has ended.
std::int64_t music_clock_stand_in_frames(std::int32_t buffer_frames, std::int32_t music_frames, bool music_ended);

// The position heard at `now`, in seconds of music: music frames handed (stand-ins left out)
// minus the frames still held, plus the time since the callback (at most one period, so a late
// callback or a loader stall stops the estimate instead of running past the audio). Never below
// 0. A sample with no frames reads 0.
double music_clock_heard_seconds(const MusicClockSample& sample, const MusicClockDevice& device, double now);

// Turns the jumpy heard position (it steps at every callback) into a smooth one: it runs at real
// time and steers towards the heard position gently (at most ten per cent faster or slower),
// jumps forward when it is far behind, waits when it is far ahead, and never goes backwards.
struct MusicClockSmoother {
    bool started = false;
    bool holding = false;  // waiting for the heard position to catch up
    double last_position = 0.0;
    double last_now = 0.0;
};

inline constexpr double music_clock_steer_seconds = 0.25;  // time constant of the steering
inline constexpr double music_clock_max_steer = 0.10;      // largest deviation from real time
inline constexpr double music_clock_snap_seconds = 0.1;    // errors beyond this are not steered

double music_clock_smooth(MusicClockSmoother& smoother, double heard, double now);
