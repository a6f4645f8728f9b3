// The arithmetic of the music clock, free of any device: what is being heard now, from the
// counters the audio callback publishes, and the smoothing that keeps the reported position
// moving forward at an even pace.
//
// Threads: pure functions; a MusicClockSmoother belongs to the one thread that asks for the
// position (the main thread in the show). All times are seconds of one monotonic clock.
#pragma once

#include <cstdint>

// What one audio callback publishes: every frame handed to the device since playback began,
// counted after this callback's buffer, and when that callback ran.
struct MusicClockSample {
    std::int64_t frames_handed = 0;
    double callback_seconds = 0.0;
};

struct MusicClockDevice {
    double rate_hz = 44100.0;
    std::int32_t period_frames = 1024;  // frames per callback
};

// Frames the device still holds when a callback returns: the buffer just filled and the one
// that is playing. SDL2 reports no finer latency, so this estimate stays fixed.
inline constexpr std::int32_t music_clock_held_periods = 2;

// The position heard at `now`, in seconds of music: frames handed minus the frames still held,
// plus the time since the callback (at most one period, so a late callback stalls the estimate
// instead of running past the audio). Never below 0. A sample with no frames reads 0.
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
