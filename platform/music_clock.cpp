#include "platform/music_clock.h"

#include <algorithm>

double music_clock_heard_seconds(const MusicClockSample& sample, const MusicClockDevice& device, double now) {
    if (sample.frames_handed <= 0 || device.rate_hz <= 0.0) return 0.0;
    const double period_seconds = device.period_frames / device.rate_hz;
    const double since_callback = std::clamp(now - sample.callback_seconds, 0.0, period_seconds);
    const double held = static_cast<double>(music_clock_held_periods) * device.period_frames;
    const double heard = (static_cast<double>(sample.frames_handed) - held) / device.rate_hz + since_callback;
    return std::max(heard, 0.0);
}

double music_clock_smooth(MusicClockSmoother& smoother, double heard, double now) {
    if (!smoother.started) {
        // Until the first music reaches the speaker the position stays at its start.
        if (heard <= 0.0) return 0.0;
        smoother = {true, false, heard, now};
        return heard;
    }
    const double elapsed = std::max(now - smoother.last_now, 0.0);
    const double predicted = smoother.last_position + elapsed;
    const double error = heard - predicted;
    double position;
    if (error > music_clock_snap_seconds) {
        position = heard;
    } else if (error < -music_clock_snap_seconds || (smoother.holding && heard < smoother.last_position)) {
        // Far ahead of what is heard: wait until the music has caught up, then steer as usual.
        smoother.holding = true;
        position = std::max(smoother.last_position, heard);
    } else {
        smoother.holding = false;
        const double steer = error * std::min(1.0, elapsed / music_clock_steer_seconds);
        const double limit = music_clock_max_steer * elapsed;
        position = predicted + std::clamp(steer, -limit, limit);
    }
    smoother.last_position = position;
    smoother.last_now = now;
    return position;
}
