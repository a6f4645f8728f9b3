#include "demo/presentation_timing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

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
};

FrameRun run_frames(int frames, const std::function<double(int)>& draw, double pause,
                    const std::function<double(double)>& music = [](double t) { return t; }) {
    FrameRun run;
    PresentationTiming timing;
    double now = 0.0;
    for (int k = 0; k < frames; ++k) {
        run.read.push_back(now);
        run.rows.push_back(presentation_row(timing, music(now), rps));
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
// take, and when the music clock holds (it waits for the sound to catch up) the row holds too
// instead of going back, however the aim changes.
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

// While the music clock stands still the row stands exactly still, even while the aim has not
// settled or the frames' times change under it, so the star field (which steps once per changed
// row) shows the same stars in every frame of the hold; once the music runs on, so do the rows.
TEST(PresentationTiming, RowAndStarsHoldWhileTheMusicClockHolds) {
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
        int held_frames = 0;
        std::vector<Particle> held_stars;
        for (std::size_t k = 1; k < run.rows.size(); ++k) {
            particle_advance(run.rows[k]);
            const bool held = music(run.read[k]) == music(run.read[k - 1]);
            if (!held) {
                EXPECT_GT(run.rows[k], run.rows[k - 1]) << "frame " << k;
                held_stars.clear();
                continue;
            }
            ++held_frames;
            EXPECT_EQ(run.rows[k], run.rows[k - 1]) << "frame " << k;
            if (held_stars.empty()) {
                held_stars.assign(particle_store, particle_store + particle_count);
            } else {
                EXPECT_EQ(std::memcmp(held_stars.data(), particle_store, sizeof(Particle) * particle_count), 0)
                    << "frame " << k;
            }
        }
        EXPECT_GT(held_frames, 10);
    }
}

// A seek back restarts the row at the new position (without the restart it would wait for the
// music to pass the old row), aimed as before: the frames' measured timing is the machine's.
TEST(PresentationTiming, RestartFollowsASeekBackWithTheSameAim) {
    PresentationTiming timing;
    double now = 0.0;
    for (int k = 0; k < 100; ++k) {  // settled at 25 ms to present, 35 ms apart
        presentation_row(timing, 10.0 + now, rps);
        presentation_record(timing, now, now + 0.025);
        now += 0.035;
    }
    const double ahead = timing.ahead_seconds;
    ASSERT_GT(ahead, 0.02);
    EXPECT_GT(presentation_row(timing, 2.0, rps), 10.0 * rps) << "without a restart the row does not go back";
    presentation_restart(timing);
    EXPECT_DOUBLE_EQ(presentation_row(timing, 2.0, rps), (2.0 + ahead) * rps);
    presentation_restart(timing);
    EXPECT_EQ(presentation_row(timing, 0.0, rps), 0.0) << "a seek to the start waits at row 0 for the music";
}
