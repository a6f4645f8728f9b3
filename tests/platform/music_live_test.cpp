#include "platform/music.h"
#include "platform/music_clock.h"
#include "platform/monotonic_clock.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

// These tests open real SDL audio devices: the dummy driver, which consumes audio at real time
// without a sound card, or a driver name that does not exist, which opens nothing.

namespace {

std::string make_tone_mp3(const TempDir& dir, double seconds) {
    const std::string mp3 = dir / "tone.mp3";
    return write_tone_mp3(mp3, seconds) ? mp3 : std::string();
}

}  // namespace

// The position follows what the device plays, at its pace, never goes backwards, and keeps
// running after the music (1 s here) has ended.
//
// The dummy driver paces itself with sleeps, so on a busy machine it plays slower than real time
// (15 % was seen with other builds running). The clock must follow the device whatever its pace:
// from 1 s on, at every poll, the position is within the smoother's reach of what the device's
// counters say is heard (it steers, and jumps or waits beyond music_clock_snap_seconds), give or
// take the periods between reading the one and the other. Against real time only gross faults (a
// wrong rate, samples counted as frames, both a factor of 2 or more) are caught, with bounds no
// load can reach. How fast the music starts and how close to real time it runs are printed, not
// asserted.
TEST(MusicLive, ClockFollowsTheDeviceAndNeverGoesBackwards) {
    TempDir dir;
    const std::string mp3 = make_tone_mp3(dir, 1.0);
    ASSERT_FALSE(mp3.empty());
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(music_init(44100));
    ASSERT_TRUE(music_open_file(mp3.c_str()));
    EXPECT_EQ(music_position_seconds(), 0.0);
    music_start();
    music_play();

    struct Poll {
        double wall;
        double position;
        MusicClockSample counters;
    };
    std::vector<Poll> polls;
    const double start = monotonic_seconds();
    while (monotonic_seconds() - start < 3.5) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const double position = music_position_seconds();
        polls.push_back({monotonic_seconds(), position, music_published_counters()});
    }
    double previous = 0.0;
    for (const Poll& poll : polls) {
        ASSERT_GE(poll.position, previous) << "went backwards at " << poll.wall - start << " s";
        previous = poll.position;
    }
    const auto moving = std::find_if(polls.begin(), polls.end(), [](const Poll& p) { return p.position > 0.0; });
    ASSERT_NE(moving, polls.end()) << "the position never moved";
    std::printf("first sound heard after %.3f s\n", moving->wall - start);

    // Paces over the last 2.5 s: the position's against the wall clock, the device's from the
    // frames it took between two callbacks.
    const auto from = std::find_if(polls.begin(), polls.end(), [&](const Poll& p) { return p.wall - start >= 1.0; });
    const Poll& a = *from;
    const Poll& b = polls.back();
    const double clock_pace = (b.position - a.position) / (b.wall - a.wall);
    const double device_pace = static_cast<double>(b.counters.frames_handed - a.counters.frames_handed) / 44100.0 /
                               (b.counters.callback_seconds - a.counters.callback_seconds);
    std::printf("position pace %.4f of real time, device pace %.4f\n", clock_pace, device_pace);
    MusicClockDevice device;  // the dummy driver's, with the period the counters stepped by
    device.held_periods = music_clock_held_periods_for_driver("dummy");
    device.period_frames = 0;
    for (std::size_t i = 1; i < polls.size(); ++i) {
        const std::int64_t step = polls[i].counters.frames_handed - polls[i - 1].counters.frames_handed;
        if (step > 0 && (device.period_frames == 0 || step < device.period_frames))
            device.period_frames = static_cast<std::int32_t>(step);
    }
    ASSERT_GT(device.period_frames, 0);
    const double period = device.period_frames / device.rate_hz;
    double worst = 0.0;
    for (auto poll = from; poll != polls.end(); ++poll)
        worst = std::max(worst, std::abs(poll->position - music_clock_heard_seconds(poll->counters, device, poll->wall)));
    std::printf("position at most %.1f ms from what the device's counters say is heard\n", worst * 1000.0);
    EXPECT_LE(worst, music_clock_snap_seconds + 2.0 * period);
    EXPECT_GT(device_pace, 0.6);
    EXPECT_LT(device_pace, 1.6);
    EXPECT_GT(b.position, 1.5) << "the clock stopped with the music";
}

// Without a device or without music the show still runs, on a wall clock that starts when
// playback is asked for. The position is bracketed by wall-clock readings around the calls.
TEST(MusicLive, WithoutDeviceOrMusicTheWallClockRuns) {
    TempDir dir;
    const std::string mp3 = make_tone_mp3(dir, 0.5);
    ASSERT_FALSE(mp3.empty());
    struct Case {
        const char* what;
        const char* driver;
        std::string file;
        bool device_opens;
        bool music_opens;
    };
    const std::vector<Case> cases = {
        {"no device, music", "no-such-audio-driver", mp3, false, true},
        {"device, no music", "dummy", dir / "missing.mp3", true, false},
        {"neither", "no-such-audio-driver", dir / "missing.mp3", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setenv("SDL_AUDIODRIVER", c.driver, 1);
        EXPECT_EQ(music_init(44100), c.device_opens);
        EXPECT_EQ(music_open_file(c.file.c_str()), c.music_opens);
        music_start();
        EXPECT_EQ(music_position_seconds(), 0.0) << "before playback";
        const double before_play = monotonic_seconds();
        music_play();
        const double after_play = monotonic_seconds();
        double previous = 0.0;
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const double before = monotonic_seconds();
            const double position = music_position_seconds();
            const double after = monotonic_seconds();
            EXPECT_GE(position, before - after_play);
            EXPECT_LE(position, after - before_play);
            EXPECT_GE(position, previous);
            previous = position;
        }
    }
}

// A seek restarts the clock at the new place and the music with it; a pause freezes both (the
// device hears silence and its counters stand still); a seek while paused moves the frozen
// position; resuming runs on from exactly there. With the dummy device and on the wall clock.
TEST(MusicLive, SeekAndPauseMoveTheClockWithTheMusic) {
    TempDir dir;
    const std::string mp3 = make_tone_mp3(dir, 4.0);
    ASSERT_FALSE(mp3.empty());
    for (const char* driver : {"dummy", "no-such-audio-driver"}) {
        SCOPED_TRACE(driver);
        setenv("SDL_AUDIODRIVER", driver, 1);
        const bool device = music_init(44100);
        EXPECT_EQ(device, std::string(driver) == "dummy");
        ASSERT_TRUE(music_open_file(mp3.c_str()));
        music_seek_seconds(3.0);  // before playback: nothing happens
        music_start();
        music_play();
        EXPECT_FALSE(music_open_file(mp3.c_str())) << "playing, the music stays";
        std::this_thread::sleep_for(std::chrono::milliseconds(200));

        // Forwards: the clock starts again at 2.5 s, waits there until the music is heard, then runs.
        const double before_seek = monotonic_seconds();
        music_seek_seconds(2.5);
        EXPECT_GE(music_position_seconds(), 2.5);
        if (device) {
            EXPECT_EQ(music_published_counters().frames_handed, 0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        double position = music_position_seconds();
        EXPECT_GT(position, 2.5) << "the clock did not run on after the seek";
        EXPECT_LE(position, 2.5 + (monotonic_seconds() - before_seek));

        // Pause: frozen, silent, the counters still.
        music_set_paused(true);
        EXPECT_TRUE(music_paused());
        const double frozen = music_position_seconds();
        EXPECT_GE(frozen, position);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::int64_t handed = music_published_counters().frames_handed;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(music_position_seconds(), frozen);
        EXPECT_EQ(music_published_counters().frames_handed, handed);

        // Backwards while paused, and before the start: the frozen position moves, and stays.
        music_seek_seconds(1.25);
        EXPECT_EQ(music_position_seconds(), 1.25);
        music_seek_seconds(-4.0);
        EXPECT_EQ(music_position_seconds(), 0.0);
        music_seek_seconds(1.25);

        // Resume: from 1.25 on, never below it.
        const double before_resume = monotonic_seconds();
        music_set_paused(false);
        EXPECT_FALSE(music_paused());
        double previous = 1.25;
        for (int i = 0; i < 30; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            position = music_position_seconds();
            EXPECT_GE(position, previous);
            previous = position;
        }
        EXPECT_GT(position, 1.25);
        EXPECT_LE(position, 1.25 + (monotonic_seconds() - before_resume));

        // Past the end of the music the clock keeps running, as after the music has ended.
        music_seek_seconds(60.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_GT(music_position_seconds(), 60.0);
    }
}

// A seek or a pause while the rest of the file is still loading (the disk stalled) waits for the
// loading, but never inside the device's lock: the audio callback goes on handing out frames all
// the while, and the seek or pause takes effect once the file is in.
TEST(MusicLive, SeekOrPauseWaitingOnTheDiskNeverStopsTheDevice) {
    TempDir dir;
    const std::string mp3 = make_tone_mp3(dir, 20.0);  // over 256 KiB: a loader thread reads the rest
    ASSERT_FALSE(mp3.empty());
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    struct Case {
        const char* what;
        void (*act)();
        bool (*took_effect)();
    };
    const Case cases[] = {
        {"seek", [] { music_seek_seconds(15.0); }, [] { return music_position_seconds() >= 15.0; }},
        {"pause", [] { music_set_paused(true); }, [] { return music_paused(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(music_init(44100));
        music_source_hold_loader(true);
        ASSERT_TRUE(music_open_file(mp3.c_str()));
        music_start();
        music_play();
        // Another thread controls the music while it acts; this one only reads the counters.
        std::thread control([&] { c.act(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::int64_t handed = music_published_counters().frames_handed;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_GT(music_published_counters().frames_handed, handed) << "the device stopped while the disk stalled";
        music_source_hold_loader(false);
        control.join();
        EXPECT_TRUE(c.took_effect());
    }
}

// Scrubbing grains: while paused, a grain is handed to the device (the callback says when it
// began) and the position and the clock's counters stay where they are; playback then resumes from
// the paused position. While playing a grain does nothing.
TEST(MusicLive, GrainsPlayWhilePausedWithoutMovingTheClock) {
    TempDir dir;
    const std::string mp3 = make_tone_mp3(dir, 4.0);
    ASSERT_FALSE(mp3.empty());
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(music_init(44100));
    ASSERT_TRUE(music_open_file(mp3.c_str()));
    music_start();
    music_play();
    const auto wait_for_grain_after = [](double since) {
        const double start = monotonic_seconds();
        while (monotonic_seconds() - start < 30.0) {
            if (music_grain_started_seconds() > since) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    };

    const double before_playing_grain = monotonic_seconds();
    music_play_grain(3.0, 0.1);  // playing: nothing
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_LT(music_grain_started_seconds(), before_playing_grain);

    music_seek_seconds(1.0);
    music_set_paused(true);
    const double paused_at = music_position_seconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::int64_t handed = music_published_counters().frames_handed;
    for (const double at : {3.0, 2.0, 3.5}) {
        const double asked = monotonic_seconds();
        music_play_grain(at, 0.08);
        ASSERT_TRUE(wait_for_grain_after(asked)) << "no grain at " << at;
        EXPECT_EQ(music_position_seconds(), paused_at);
        EXPECT_EQ(music_published_counters().frames_handed, handed);
    }
    music_set_paused(false);
    for (int i = 0; i < 30; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_GE(music_position_seconds(), paused_at);
    }
}
