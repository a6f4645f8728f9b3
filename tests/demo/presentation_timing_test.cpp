#include "demo/presentation_timing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/music_clock.h"
#include "scenes/scene_state.h"
#include "scenes/scenes.h"

namespace {

constexpr double rps = 20.0;

// The show's loop with a perfect music clock (position = seconds since playback began): each
// frame reads the clock, takes `draw(k)` seconds to be presented, then sleeps `pause` seconds.
struct FrameRun {
    std::vector<double> read;       // when each frame read the clock
    std::vector<double> presented;  // when its picture was presented
    std::vector<double> rows;
    std::vector<bool> held;         // the frame read the music position of the frame before
};

FrameRun run_frames(int frames, const std::function<double(int)>& draw, double pause,
                    const std::function<double(double)>& music = [](double t) { return t; }) {
    FrameRun run;
    PresentationTiming timing;
    double now = 0.0;
    for (int k = 0; k < frames; ++k) {
        run.read.push_back(now);
        run.rows.push_back(presentation_row(timing, music(now), rps));
        run.held.push_back(timing.music_held);
        now += draw(k);
        run.presented.push_back(now);
        presentation_record(timing, run.read.back(), now);
        now += pause;
    }
    return run;
}

}  // namespace

// Once settled, each frame shows the moment in the middle of the time its picture is up: the
// clock reading plus the time to presentation plus half the time until the next picture. Waits
// longer than the bound are not followed; the row never goes back, and its pace changes by at
// most the aim's largest change per frame.
TEST(PresentationTiming, RowAimsAtTheMiddleOfThePictureTimeOnScreen) {
    struct Case {
        const char* what;
        std::function<double(int)> draw;
        double pause;
        double expected_ahead;  // seconds of music ahead of the clock reading, once settled
        double tolerance;
    };
    const std::vector<Case> cases = {
        {"fast frames: 5 ms to draw, 10 ms pause", [](int) { return 0.005; }, 0.010, 0.005 + 0.0075, 1e-6},
        {"llvmpipe under load: 25 ms to draw", [](int) { return 0.025; }, 0.010, 0.025 + 0.0175, 1e-6},
        {"alternating 15 and 35 ms: the average is aimed at", [](int k) { return k % 2 ? 0.035 : 0.015; }, 0.010,
         0.025 + 0.0175, 0.002},
        {"slow frames are bounded", [](int) { return 0.2; }, 0.010, presentation_max_ahead_seconds, 1e-6},
        {"a hitch of a second now and then is not followed",
         [](int k) { return k % 100 == 50 ? 1.0 : 0.020; }, 0.010, 0.020 + 0.015, 0.0001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FrameRun run = run_frames(400, c.draw, c.pause);
        double worst_step_change = 0.0;
        for (std::size_t k = 1; k < run.rows.size(); ++k) {
            ASSERT_GE(run.rows[k], run.rows[k - 1]) << "frame " << k;
            const double music_step = run.read[k] - run.read[k - 1];
            const double row_step_seconds = (run.rows[k] - run.rows[k - 1]) / rps;
            worst_step_change = std::max(worst_step_change, std::abs(row_step_seconds - music_step));
        }
        EXPECT_LE(worst_step_change, presentation_max_aim_change_seconds + 1e-9);
        // Settled: the last frames before a hitch, well after the aim has converged.
        const std::size_t k = 349;
        const double ahead = run.rows[k] / rps - run.read[k];
        EXPECT_NEAR(ahead, c.expected_ahead, c.tolerance);
        EXPECT_LE(ahead, presentation_max_ahead_seconds + 1e-9);
    }
}

// The row follows the music: before the music has started it stays 0 however long the frames
// take, and when the music clock holds (it waits for the sound to catch up) the row stays at the
// held position plus the settled aim, neither running on with the wall clock nor going back.
TEST(PresentationTiming, RowRestsWithTheMusicAndNeverGoesBack) {
    struct Case {
        const char* what;
        std::function<double(double)> music;
        double check_at;   // a frame's clock reading
        double expected;   // its row
    };
    const std::vector<Case> cases = {
        {"music not started yet: row 0", [](double) { return 0.0; }, 1.5, 0.0},
        {"music starts at 1 s: row 0 until then", [](double t) { return std::max(t - 1.0, 0.0); }, 0.99, 0.0},
        {"music held at 2 s: the row stays where it was", [](double t) { return std::min(t, 2.0); }, 3.0,
         (2.0 + 0.035) * rps},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FrameRun run = run_frames(200, [](int) { return 0.020; }, 0.010, c.music);
        for (std::size_t k = 1; k < run.rows.size(); ++k) ASSERT_GE(run.rows[k], run.rows[k - 1]) << "frame " << k;
        const std::size_t k = static_cast<std::size_t>(std::lround(c.check_at / 0.030));
        ASSERT_NEAR(run.read[k], c.check_at, 1e-9);
        EXPECT_NEAR(run.rows[k], c.expected, 0.01);
    }
}

// While the music clock stands still the star field (which steps once per changed row) shows the
// same stars in every frame of the hold, even while the aim has not settled or the frames' times
// change under it and so move the row every scene sees: the hold is the star field's, the driver's
// particle_hold_step on every frame that presentation_row reports as held. Once the music runs on,
// so do the rows and the stars.
TEST(PresentationTiming, StarsHoldWhileTheMusicClockHolds) {
    struct Case {
        const char* what;
        std::function<double(int)> draw;
        double hold_from, hold_to;  // the music position stays at hold_from over this span of time
    };
    const std::vector<Case> cases = {
        {"held before the aim has settled", [](int) { return 0.020; }, 0.1, 1.0},
        {"held while the frames slow down", [](int k) { return k < 100 ? 0.005 : 0.060; }, 2.5, 4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto music = [&](double t) {
            if (t < c.hold_from) return t;
            return t < c.hold_to ? c.hold_from : t - (c.hold_to - c.hold_from);
        };
        const FrameRun run = run_frames(300, c.draw, 0.010, music);
        scene_state_reset();
        particle_advance(run.rows[0]);
        int held_frames = 0;
        int rows_moved_in_hold = 0;
        for (std::size_t k = 1; k < run.rows.size(); ++k) {
            const std::vector<Particle> before(particle_store, particle_store + particle_count);
            // The show's frame: the driver's hold, then the step that drawing the scene takes.
            if (run.held[k]) particle_hold_step(run.rows[k]);
            particle_advance(run.rows[k]);
            const bool stepped = std::memcmp(before.data(), particle_store, sizeof(Particle) * particle_count) != 0;
            ASSERT_EQ(run.held[k], music(run.read[k]) == music(run.read[k - 1])) << "frame " << k;
            ASSERT_GE(run.rows[k], run.rows[k - 1]) << "frame " << k;
            if (!run.held[k]) {
                EXPECT_GT(run.rows[k], run.rows[k - 1]) << "frame " << k;
                EXPECT_TRUE(stepped) << "frame " << k;
                continue;
            }
            ++held_frames;
            if (run.rows[k] != run.rows[k - 1]) ++rows_moved_in_hold;
            EXPECT_FALSE(stepped) << "frame " << k;
        }
        EXPECT_GT(held_frames, 10);
        EXPECT_GT(rows_moved_in_hold, 0) << "the row every scene sees moves on with the aim";
    }
}

// Between the music clock's updates (one an audio callback, 1024 frames apart) the presented row
// moves on with the wall clock: each frame's row is ahead of the frame before's by the time
// between them, whether a callback came between the two frames or not, and also while a late
// callback leaves the heard position standing still (the clock runs on, steering by at most a
// tenth of the time). The device here is exact, so over the run the row keeps real time.
TEST(PresentationTiming, RowMovesOnWithTheWallClockBetweenMusicClockUpdates) {
    const MusicClockDevice device{44100.0, 1024, 1.0};
    const double period = 1024 / 44100.0;
    constexpr double frame_seconds = 0.011;  // 1 ms to present, a 10 ms pause: not a period's multiple
    struct Case {
        const char* what;
        double late_at;        // the first callback from this time on comes this much late
        double late_by;
        double worst_rows;     // the largest row step minus wall step allowed
        double rate_tolerance; // of the row's rate against the wall clock over the run
    };
    const std::vector<Case> cases = {
        {"callbacks on time", 1e9, 0.0, 1e-4, 1e-4},
        {"one callback a period and a half late", 2.0, 1.5 * period,
         music_clock_max_steer * frame_seconds * rps + 1e-4, 0.01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PresentationTiming timing;
        MusicClockSmoother smoother;
        MusicClockSample sample;
        double next_callback = 0.0;
        bool late_done = false;
        std::vector<double> read, rows;
        std::vector<bool> callback_between;
        for (double now = 0.0; now < 8.0; now += frame_seconds) {
            bool called = false;
            while (next_callback <= now) {
                sample = {sample.frames_handed + 1024, next_callback, 0};
                next_callback += period;
                if (!late_done && next_callback >= c.late_at) {
                    next_callback += c.late_by;
                    late_done = true;
                }
                called = true;
            }
            const double position = music_clock_smooth(smoother, music_clock_heard_seconds(sample, device, now), now);
            read.push_back(now);
            rows.push_back(presentation_row(timing, position, rps));
            callback_between.push_back(called);
            presentation_record(timing, now, now + 0.001);
        }
        const std::size_t settled = 100;  // the aim has long reached its 1 ms plus half of 11 ms
        double worst = 0.0;
        int steps_without_callback = 0;
        for (std::size_t k = settled + 1; k < rows.size(); ++k) {
            ASSERT_GT(rows[k], rows[k - 1]) << "frame " << k;
            worst = std::max(worst, std::abs((rows[k] - rows[k - 1]) - (read[k] - read[k - 1]) * rps));
            if (!callback_between[k]) ++steps_without_callback;
        }
        EXPECT_GT(steps_without_callback, 100);
        EXPECT_LE(worst, c.worst_rows);
        const double rate = (rows.back() - rows[settled]) / rps / (read.back() - read[settled]);
        EXPECT_NEAR(rate, 1.0, c.rate_tolerance);
    }
}
