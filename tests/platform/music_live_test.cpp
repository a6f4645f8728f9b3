#include "platform/music.h"
#include "tests/platform/test_fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

// These tests open real SDL audio devices: the dummy driver, which consumes audio at real time
// without a sound card, or a driver name that does not exist, which opens nothing.

namespace {

double wall_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string make_tone_mp3(const TempDir& dir, double seconds) {
    std::vector<std::int16_t> samples;
    const int frames = static_cast<int>(seconds * 44100);
    for (int i = 0; i < frames; ++i) {
        const auto v = static_cast<std::int16_t>(std::lround(8000 * std::sin(2 * M_PI * 440.0 * i / 44100)));
        samples.push_back(v);
        samples.push_back(v);
    }
    const std::string wav = dir / "tone.wav";
    const std::string mp3 = dir / "tone.mp3";
    write_wav(wav, 44100, 2, samples);
    return lame_encode(wav, mp3) ? mp3 : std::string();
}

}  // namespace

// The position follows the music at real speed, never goes backwards, and keeps running after
// the music (1 s here) has ended.
TEST(MusicLive, DummyDevicePlaysInRealTimeAndNeverGoesBackwards) {
    TempDir dir;
    const std::string mp3 = make_tone_mp3(dir, 1.0);
    ASSERT_FALSE(mp3.empty());
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(music_init(44100));
    const MusicStream stream = music_stream_create_file(mp3.c_str());
    ASSERT_NE(stream, 0u);
    EXPECT_EQ(music_position_seconds(stream), 0.0);
    music_start();
    music_channel_play(stream);

    double previous = 0.0;
    double first_position = -1.0, first_wall = 0.0;
    double last_position = 0.0, last_wall = 0.0;
    const double start = wall_seconds();
    while (wall_seconds() - start < 3.0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const double position = music_position_seconds(stream);
        const double now = wall_seconds();
        ASSERT_GE(position, previous) << "went backwards at " << now - start << " s";
        previous = position;
        if (position > 0.0 && first_position < 0.0) {
            first_position = position;
            first_wall = now;
        }
        last_position = position;
        last_wall = now;
    }
    ASSERT_GT(first_position, 0.0) << "the position never moved";
    EXPECT_LT(first_wall - start, 0.5) << "the music took too long to start";
    const double rate = (last_position - first_position) / (last_wall - first_wall);
    EXPECT_NEAR(rate, 1.0, 0.01);
    EXPECT_GT(last_position, 2.0) << "the clock stopped with the music";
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
        const MusicStream stream = music_stream_create_file(c.file.c_str());
        EXPECT_EQ(stream != 0, c.music_opens);
        music_start();
        EXPECT_EQ(music_position_seconds(stream), 0.0) << "before playback";
        const double before_play = wall_seconds();
        music_channel_play(stream);
        const double after_play = wall_seconds();
        double previous = 0.0;
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const double before = wall_seconds();
            const double position = music_position_seconds(stream);
            const double after = wall_seconds();
            EXPECT_GE(position, before - after_play);
            EXPECT_LE(position, after - before_play);
            EXPECT_GE(position, previous);
            previous = position;
        }
    }
}
