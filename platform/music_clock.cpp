#include "platform/music_clock.h"

#include <algorithm>

namespace {

// The dummy driver plays nothing: a buffer counts as consumed over the period after its callback
// returns. PulseAudio was measured with scripts/measure-av-sync (a null sink's monitor recorded
// against the callbacks' times): a buffer's first frame is heard 14 to 16 ms after its callback
// returns, 0.65 of a 1024-frame period at 44.1 kHz.
constexpr double music_clock_dummy_held_periods = 1.0;
constexpr double music_clock_pulseaudio_held_periods = 1.65;

}  // namespace

double music_clock_held_periods_for_driver(std::string_view driver) {
    if (driver == "dummy") return music_clock_dummy_held_periods;
    if (driver == "pulseaudio") return music_clock_pulseaudio_held_periods;
    return music_clock_held_periods;
}

std::int64_t music_clock_stand_in_frames(std::int32_t buffer_frames, std::int32_t music_frames, bool music_ended) {
    if (music_ended) return 0;
    return std::max(buffer_frames - std::max(music_frames, 0), 0);
}

double music_clock_heard_seconds(const MusicClockSample& sample, const MusicClockDevice& device, double now) {
    if (sample.frames_handed <= 0 || device.rate_hz <= 0.0) return 0.0;
    const double period_seconds = device.period_frames / device.rate_hz;
    const double since_callback = std::clamp(now - sample.callback_seconds, 0.0, period_seconds);
    const double held = device.held_periods * device.period_frames;
    const double music_frames = static_cast<double>(sample.frames_handed - sample.stand_in_frames);
    const double heard = (music_frames - held) / device.rate_hz + since_callback;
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
