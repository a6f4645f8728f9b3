// The metronome as the rehearsal plays it: the clicks of a timeline's tempo lines mixed into
// silence the way the audio callback renders (periods of 1024 frames from a seek's frame on), and
// the clicks found in that output compared with the beats' times worked out by hand from the
// tempo lines (not with the time model's arithmetic): each within 1 ms, accented on the bar.
#include "tools/rehearse/rehearse_metronome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/music_clicks.h"
#include "tools/show_timeline/timeline_compiler.h"

namespace {

constexpr long rate_hz = 44100;

struct Beat {
    double seconds;
    bool accent;
};

struct MetronomeCase {
    const char* what;
    std::string tempo_lines;
    std::vector<Beat> (*beats)();  // the truth, from the tempo lines by hand
};

// 120 bpm 4/4 from 0.25 s: a beat every 0.5 s.
std::vector<Beat> offset_beats() {
    std::vector<Beat> beats;
    for (int k = 0; k < 40; ++k) beats.push_back({0.25 + 0.5 * k, k % 4 == 0});
    return beats;
}

// 150 bpm 3/4 from 0.1 s, then 100 bpm 4/4 from bar 4 (12 beats of 0.4 s later, at 4.9 s).
std::vector<Beat> change_beats() {
    std::vector<Beat> beats;
    for (int k = 0; k < 12; ++k) beats.push_back({0.1 + 0.4 * k, k % 3 == 0});
    for (int k = 0; k < 20; ++k) beats.push_back({4.9 + 0.6 * k, k % 4 == 0});
    return beats;
}

// A waltz of 135 bpm from 1.234 s: a beat every 4/9 s.
std::vector<Beat> waltz_beats() {
    std::vector<Beat> beats;
    for (int k = 0; k < 40; ++k) beats.push_back({1.234 + 60.0 / 135 * k, k % 3 == 0});
    return beats;
}

const MetronomeCase cases[] = {
    {"120 bpm from 0.25 s", "tempo 120 bpm 4 from 0.25 s\n", offset_beats},
    {"150 bpm 3/4 from 0.1 s, 100 bpm 4/4 at 4", "tempo 150 bpm 3 from 0.1 s\ntempo 100 bpm 4 at 4\n", change_beats},
    {"135 bpm 3/4 from 1.234 s", "tempo 135 bpm 3 from 1.234 s\n", waltz_beats},
};

TempoMap tempo_of(const std::string& tempo_lines) {
    CompiledTimeline timeline;
    TimelineMessage error;
    EXPECT_TRUE(compile_timeline(tempo_lines + "scene 3 at 0\n0 slide_brightness 1\n", timeline, error))
        << timeline_message_text(error);
    return timeline.tempo;
}

// The output from first_frame on for `frames` frames, rendered a callback's period at a time.
std::vector<std::int16_t> render(const std::vector<MusicClick>& clicks, std::int64_t first_frame, std::int64_t frames) {
    std::vector<std::int16_t> out(static_cast<std::size_t>(2 * frames), 0);
    for (std::int64_t done = 0; done < frames; done += 1024) {
        const auto period = static_cast<std::int32_t>(std::min<std::int64_t>(1024, frames - done));
        music_clicks_mix(clicks, first_frame + done, out.data() + 2 * done, period, rate_hz);
    }
    return out;
}

struct Heard {
    double seconds;
    std::int16_t first_sample;  // the click's height: higher on the bar
};

// Where a click starts in the output: the first sounding frame after at least 0.1 s of silence.
std::vector<Heard> clicks_heard(const std::vector<std::int16_t>& out, std::int64_t first_frame) {
    std::vector<Heard> heard;
    std::int64_t silent = rate_hz;  // the output's start counts as after silence
    for (std::size_t i = 0; i < out.size() / 2; ++i) {
        const bool sounds = out[2 * i] != 0 || out[2 * i + 1] != 0;
        if (sounds && silent >= rate_hz / 10)
            heard.push_back({static_cast<double>(first_frame + static_cast<std::int64_t>(i)) / rate_hz, out[2 * i]});
        silent = sounds ? 0 : silent + 1;
    }
    return heard;
}

}  // namespace

// From a seek 0.8 s into the music, for 14 s: every beat of the grid in that stretch sounds once,
// within 1 ms of its time, the bar's first beat higher, and nothing else sounds.
TEST(RehearseMetronome, ClicksFallOnTheGridsBeats) {
    double worst = 0;
    for (const MetronomeCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<MusicClick> clicks = metronome_clicks(tempo_of(c.tempo_lines), -1, rate_hz);
        const std::int64_t first_frame = std::llround(0.8 * rate_hz);
        const std::int64_t frames = 14 * rate_hz;
        const std::vector<Heard> heard = clicks_heard(render(clicks, first_frame, frames), first_frame);
        std::vector<Beat> expected;
        for (const Beat& b : c.beats())
            if (b.seconds >= 0.8 && b.seconds < 0.8 + 14 - 0.001) expected.push_back(b);
        ASSERT_EQ(heard.size(), expected.size());
        for (std::size_t i = 0; i < heard.size(); ++i) {
            SCOPED_TRACE("beat at " + std::to_string(expected[i].seconds) + " s");
            EXPECT_NEAR(heard[i].seconds, expected[i].seconds, 0.001);
            worst = std::max(worst, std::abs(heard[i].seconds - expected[i].seconds));
            EXPECT_EQ(heard[i].first_sample > 10000, expected[i].accent) << heard[i].first_sample;
        }
    }
    std::printf("worst click against the grid: %.4f ms\n", worst * 1000);
}

// A click that began before a period sounds on into it (and a seek into the middle of one plays
// its rest); a click rides on the music, saturating rather than wrapping; no clicks before bar 0.
TEST(RehearseMetronome, ClicksSpanPeriodsAndAddToTheMusic) {
    const std::vector<MusicClick> clicks = metronome_clicks(tempo_of("tempo 120 bpm 4 from 0.25 s\n"), -1, rate_hz);
    ASSERT_FALSE(clicks.empty());
    EXPECT_EQ(clicks.front().frame, std::llround(0.25 * rate_hz));
    EXPECT_TRUE(clicks.front().accent);
    // The whole click rendered at once against it rendered from a frame inside it.
    const std::int64_t start = clicks.front().frame;
    const std::vector<std::int16_t> whole = render(clicks, start, 2048);
    const std::vector<std::int16_t> rest = render(clicks, start + 100, 1948);
    for (std::size_t i = 0; i < rest.size(); ++i) ASSERT_EQ(rest[i], whole[i + 200]) << i;
    // Loud music under the accent's first frame.
    std::vector<std::int16_t> music(2 * 4, 30000);
    music[1] = -30000;
    music_clicks_mix(clicks, start, music.data(), 4, rate_hz);
    EXPECT_EQ(music[0], 32767);
    EXPECT_EQ(music[1], -30000 + whole[1]);
    // Before bar 0's beat the output is silent.
    const std::vector<std::int16_t> intro = render(clicks, 0, start);
    for (std::int16_t s : intro) ASSERT_EQ(s, 0);
}

// The list ends before the end row given; an hour of beats without one.
TEST(RehearseMetronome, ClicksEndAtTheShowsEnd) {
    const TempoMap tempo = tempo_of("tempo 120 bpm 4 from 0 s\n");
    EXPECT_EQ(metronome_clicks(tempo, 200, rate_hz).size(), 20u);  // 10 s at 20 rows a second
    EXPECT_EQ(metronome_clicks(tempo, -1, rate_hz).size(), 7200u);
    EXPECT_EQ(metronome_clicks({}, 160, rate_hz).size(), 20u);  // the assumed 150 bpm over 8 s
}
