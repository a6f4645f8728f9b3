#include "platform/music_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

constexpr MusicClockDevice device{44100.0, 1024};
constexpr double period = 1024 / 44100.0;

}  // namespace

TEST(MusicClock, HeardPositionFromPublishedCounters) {
    struct Case {
        const char* what;
        MusicClockSample sample;
        double now;
        double expected;
    };
    const double t = 1000.0;  // any monotonic clock reading
    const std::vector<Case> cases = {
        {"nothing handed yet", {0, t}, t + 1.0, 0.0},
        {"first buffer still queued: nothing heard", {1024, t}, t + 0.5 * period, 0.0},
        {"two buffers handed, at the callback", {2048, t}, t, 0.0},
        {"two buffers handed, half a period later", {2048, t}, t + 0.5 * period, 0.5 * period},
        {"ten buffers, a quarter period later", {10240, t}, t + 0.25 * period, 8.25 * period},
        {"a late callback: extrapolation stops after one period", {10240, t}, t + 5 * period, 9 * period},
        {"a reading from before the callback: no extrapolation backwards", {10240, t}, t - 0.5, 8 * period},
        {"an hour in", {44100LL * 3600 + 2048, t}, t + 0.001, 3600.001},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(music_clock_heard_seconds(c.sample, device, c.now), c.expected, 1e-9) << c.what;
    }
}

namespace {

// Runs the clock as the show does: an audio callback publishing its counters at the times the
// scenario gives, and a frame asking for the position every `query_step` seconds.
struct ClockRun {
    std::vector<double> times;      // query times
    std::vector<double> positions;  // smoothed positions
    std::vector<double> heard;      // unsmoothed heard positions at the same times
};

ClockRun simulate(const std::vector<MusicClockSample>& callbacks, double query_step, double duration) {
    ClockRun run;
    MusicClockSmoother smoother;
    std::size_t next = 0;
    MusicClockSample published;
    for (double now = 0.0; now < duration; now += query_step) {
        while (next < callbacks.size() && callbacks[next].callback_seconds <= now) published = callbacks[next++];
        const double heard = music_clock_heard_seconds(published, device, now);
        run.times.push_back(now);
        run.heard.push_back(heard);
        run.positions.push_back(music_clock_smooth(smoother, heard, now));
    }
    return run;
}

// Callbacks of one period each at the given times.
std::vector<MusicClockSample> callbacks_at(const std::vector<double>& times) {
    std::vector<MusicClockSample> callbacks;
    for (std::size_t i = 0; i < times.size(); ++i)
        callbacks.push_back({static_cast<std::int64_t>(i + 1) * device.period_frames, times[i]});
    return callbacks;
}

std::vector<double> regular_times(double duration, const std::function<double(int)>& offset) {
    std::vector<double> times;
    for (int k = 0; k * period < duration; ++k) times.push_back(k * period + offset(k));
    return times;
}

}  // namespace

// What a listener hears at time t when the device plays the callbacks' frames without a gap:
// playback starts two periods after the first callback (the held buffers).
TEST(MusicClock, SmoothedPositionFollowsTheDeviceForwardOnly) {
    struct Case {
        const char* what;
        std::vector<double> callback_times;
        double query_step;
        double settle;       // from here on the position must match what is heard
        double tolerance;    // seconds
    };
    // A fixed pseudo-random jitter, so every run sees the same times.
    auto jitter = [](int k) { return 0.004 * std::sin(k * 12.9898) * std::cos(k * 4.1414); };
    const double duration = 6.0;
    const std::vector<Case> cases = {
        {"regular callbacks, frame every 10 ms", regular_times(duration, [](int) { return 0.0; }), 0.010, 0.1, 1e-6},
        {"regular callbacks, frames slower than callbacks", regular_times(duration, [](int) { return 0.0; }), 0.037,
         0.1, 1e-6},
        {"callbacks jittered by up to 4 ms", regular_times(duration, jitter), 0.010, 1.0, 0.004},
        {"callbacks in bursts of two, as some drivers do",
         regular_times(duration, [](int k) { return k % 2 ? -period : 0.0; }), 0.010, 1.0, period},
        {"the device stalls 150 ms at 2 s, then catches up",
         regular_times(duration, [](int k) { return (k * period > 2.0 && k * period < 2.15) ? 2.15 - k * period : 0.0; }),
         0.010, 3.5, 0.002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ClockRun run = simulate(callbacks_at(c.callback_times), c.query_step, duration);
        double worst_error = 0.0;
        for (std::size_t i = 1; i < run.times.size(); ++i) {
            const double step = run.positions[i] - run.positions[i - 1];
            const double elapsed = run.times[i] - run.times[i - 1];
            ASSERT_GE(step, 0.0) << "went backwards at " << run.times[i];
            // Before the music is heard the position rests at 0; afterwards it never runs more
            // than ten per cent off real time, except for a jump towards a far-away heard position.
            if (run.positions[i - 1] > 0.0 && std::abs(run.heard[i] - run.positions[i - 1] - elapsed) <= music_clock_snap_seconds) {
                EXPECT_LE(step, 1.1 * elapsed + 1e-9) << "at " << run.times[i];
                EXPECT_GE(step, 0.9 * elapsed - 1e-9) << "at " << run.times[i];
            }
            if (run.times[i] >= c.settle) {
                const double heard_ideal = run.times[i] - c.callback_times[0] - period;
                worst_error = std::max(worst_error, std::abs(run.positions[i] - heard_ideal));
            }
        }
        EXPECT_LE(worst_error, c.tolerance);
    }
}

TEST(MusicClock, SmootherSteersSnapsAndHolds) {
    struct Case {
        const char* what;
        std::function<double(double)> heard;  // heard position at time t
        double check_at;  // a whole number of 10 ms frames
        double expected;
        double tolerance;
    };
    const std::vector<Case> cases = {
        {"silent start: stays 0 until something is heard", [](double t) { return t < 1.0 ? 0.0 : t - 1.0; }, 0.99,
         0.0, 0.0},
        {"small correction forward is steered in within a second",
         [](double t) { return t < 1.0 ? t : t + 0.05; }, 2.2, 2.25, 0.0005},
        {"small correction backward is steered in within a second",
         [](double t) { return t < 1.0 ? t : t - 0.05; }, 2.2, 2.15, 0.0005},
        {"a steered correction runs at most ten per cent fast: 11 frames of 10 ms gain 11 ms",
         [](double t) { return t < 1.0 ? t : t + 0.05; }, 1.1, 1.1 + 0.011, 1e-9},
        {"a big jump forward is taken at once", [](double t) { return t < 1.0 ? t : t + 1.0; }, 1.01, 2.01, 1e-9},
        {"a big step back waits: the position holds", [](double t) { return t < 1.0 ? t : t - 0.5; }, 1.45, 0.99,
         1e-9},
        {"after holding it runs on with the heard position",
         [](double t) { return t < 1.0 ? t : t - 0.5; }, 3.0, 2.5, 1e-4},
    };
    for (const Case& c : cases) {
        MusicClockSmoother smoother;
        double position = 0.0;
        const int frames = static_cast<int>(std::lround(c.check_at / 0.01));
        for (int i = 0; i <= frames; ++i) position = music_clock_smooth(smoother, c.heard(i * 0.01), i * 0.01);
        EXPECT_NEAR(position, c.expected, c.tolerance) << c.what;
    }
}

// Silence that stands in for music not loaded yet is no music time; silence after the end is.
// The heard position leaves the stand-ins out, and the smoothed position after a loader stall
// follows the music again instead of running ahead of it by the stall's length.
TEST(MusicClock, LoaderStallDoesNotAdvanceTheClock) {
    struct Part {
        const char* what;
        std::int32_t buffer;
        std::int32_t music;
        bool ended;
        std::int64_t expected;
    };
    const std::vector<Part> parts = {
        {"all music", 1024, 1024, false, 0},
        {"the loader is behind for part of the buffer", 1024, 300, false, 724},
        {"the loader is behind for the whole buffer", 1024, 0, false, 1024},
        {"the music ends within the buffer", 1024, 300, true, 0},
        {"after the end", 1024, 0, true, 0},
    };
    for (const Part& p : parts) EXPECT_EQ(music_clock_stand_in_frames(p.buffer, p.music, p.ended), p.expected) << p.what;

    const double t = 1000.0;
    EXPECT_NEAR(music_clock_heard_seconds({10240, t, 4096}, device, t + 0.25 * period), 4.25 * period, 1e-9)
        << "four periods of stand-in are left out";
    EXPECT_NEAR(music_clock_heard_seconds({6144, t, 4096}, device, t + 3 * period), period, 1e-9)
        << "while the loader is behind, the estimate stops a period after the last callback";

    // Callbacks at a steady pace; from 2 s on the loader stalls for 0.5 s (20 callbacks of silence).
    std::vector<MusicClockSample> callbacks;
    std::int64_t stand_in = 0;
    const int stall_first = static_cast<int>(2.0 / period);
    const int stall_callbacks = static_cast<int>(std::lround(0.5 / period));
    for (int k = 0; k * period < 6.0; ++k) {
        const bool stalled = k >= stall_first && k < stall_first + stall_callbacks;
        stand_in += music_clock_stand_in_frames(device.period_frames, stalled ? 0 : device.period_frames, false);
        callbacks.push_back({static_cast<std::int64_t>(k + 1) * device.period_frames, k * period, stand_in});
    }
    const ClockRun run = simulate(callbacks, 0.010, 6.0);
    const double stall_seconds = stall_callbacks * period;
    for (std::size_t i = 1; i < run.times.size(); ++i) {
        ASSERT_GE(run.positions[i], run.positions[i - 1]) << "went backwards at " << run.times[i];
        // Music heard at t: everything up to the stall, the stall's silence, then the rest.
        const double device_heard = std::max(run.times[i] - period, 0.0);
        const double music_heard = device_heard - std::clamp(device_heard - stall_first * period, 0.0, stall_seconds);
        // Never more ahead of the music than the smoother's snap distance, and back on it once
        // the smoother has waited for the music to catch up.
        EXPECT_LE(run.positions[i] - music_heard, music_clock_snap_seconds + period) << "at " << run.times[i];
        if (run.times[i] > 4.0) {
            EXPECT_NEAR(run.positions[i], music_heard, 0.002) << "at " << run.times[i];
        }
    }
}

// The allowance for what the device still holds comes from the driver's name; drivers nobody
// measured keep the two-period estimate.
TEST(MusicClock, HeldPeriodsFitTheDriver) {
    struct Case {
        const char* driver;
        double expected;
    };
    const std::vector<Case> cases = {
        {"dummy", 1.0}, {"pulseaudio", 1.65}, {"alsa", 2.0}, {"pipewire", 2.0}, {"", 2.0},
    };
    for (const Case& c : cases) EXPECT_EQ(music_clock_held_periods_for_driver(c.driver), c.expected) << c.driver;
    // The allowance moves the heard position by whole periods.
    const double t = 1000.0;
    const MusicClockDevice dummy{44100.0, 1024, music_clock_held_periods_for_driver("dummy")};
    EXPECT_NEAR(music_clock_heard_seconds({10240, t}, dummy, t), 9 * period, 1e-9);
}
