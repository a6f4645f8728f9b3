// The panel's waveform worker: the waveform of the music file comes from its thread without the
// caller waiting, and when asked again after the file was saved anew, the new music's.
#include "tools/rehearse/waveform_worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>
#include <thread>

#include "platform/monotonic_clock.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/test_files.h"

namespace {

// Polls the worker for a generous deadline.
bool take_within_deadline(WaveformWorker& worker, WaveformMade& made) {
    const double start = monotonic_seconds();
    while (monotonic_seconds() - start < 60.0) {
        if (waveform_worker_take(worker, made)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

float loudest(const Waveform& waveform) {
    float most = 0;
    for (const WaveformPeak& p : waveform.blocks) most = std::max({most, p.high, -p.low});
    return most;
}

}  // namespace

TEST(WaveformWorker, MakesTheWaveformOffTheCallersThreadAndAgainWhenAsked) {
    TempDir dir("waveform-worker");
    const std::string music = dir / "music.mp3";
    ASSERT_TRUE(write_tone_mp3(music, 1.0, 8000));
    WaveformWorker* worker = waveform_worker_start(music);
    WaveformMade first;
    ASSERT_TRUE(take_within_deadline(*worker, first));
    ASSERT_TRUE(first.waveform) << first.error;
    EXPECT_NEAR(static_cast<double>(first.waveform->frames) / first.waveform->rate_hz, 1.0, 0.05);
    EXPECT_NEAR(loudest(*first.waveform), 8000 / 32768.0, 0.05);
    WaveformMade none;
    EXPECT_FALSE(waveform_worker_take(*worker, none));  // one result a request

    // Saved anew: longer and louder.
    ASSERT_TRUE(write_tone_mp3(music, 2.0, 24000));
    waveform_worker_remake(*worker);
    WaveformMade second;
    ASSERT_TRUE(take_within_deadline(*worker, second));
    ASSERT_TRUE(second.waveform) << second.error;
    EXPECT_NEAR(static_cast<double>(second.waveform->frames) / second.waveform->rate_hz, 2.0, 0.05);
    EXPECT_NEAR(loudest(*second.waveform), 24000 / 32768.0, 0.05);

    // Broken: said so, without a waveform.
    ASSERT_TRUE(write_text(music, "not music"));
    waveform_worker_remake(*worker);
    WaveformMade broken;
    ASSERT_TRUE(take_within_deadline(*worker, broken));
    EXPECT_FALSE(broken.waveform);
    EXPECT_NE(broken.error.find("music.mp3"), std::string::npos) << broken.error;
}

// With the waveform come the music's onsets: one near each hit of a track of hits at known,
// uneven times, and none elsewhere.
TEST(WaveformWorker, FindsTheMusicsOnsetsWithTheWaveform) {
    TempDir dir("waveform-onsets");
    const std::string music = dir / "hits.wav";
    constexpr int rate = 44100;
    const std::vector<double> hits = {0.5, 1.1, 1.6, 2.35, 2.9};
    std::vector<std::int16_t> samples(static_cast<std::size_t>(3.5 * rate), 0);
    std::uint32_t noise = 12345;
    for (const double hit : hits)
        for (int i = 0; i < rate / 20; ++i) {
            noise = noise * 1664525u + 1013904223u;
            const double decay = std::exp(-i / (0.01 * rate));
            samples[static_cast<std::size_t>(hit * rate) + static_cast<std::size_t>(i)] =
                static_cast<std::int16_t>((static_cast<int>(noise >> 16) - 32768) * 0.5 * decay);
        }
    ASSERT_TRUE(write_wav(music, rate, 1, samples));
    WaveformWorker* worker = waveform_worker_start(music);
    WaveformMade made;
    ASSERT_TRUE(take_within_deadline(*worker, made));
    ASSERT_TRUE(made.waveform) << made.error;
    ASSERT_TRUE(made.onsets);
    for (const double hit : hits) {
        SCOPED_TRACE("the hit at " + std::to_string(hit) + " s");
        EXPECT_TRUE(std::any_of(made.onsets->begin(), made.onsets->end(),
                                [&](const TempoOnset& o) { return std::abs(o.seconds - hit) < 0.02; }));
    }
    for (const TempoOnset& o : *made.onsets)
        EXPECT_TRUE(std::any_of(hits.begin(), hits.end(), [&](double hit) { return std::abs(o.seconds - hit) < 0.06; }))
            << "an onset at " << o.seconds << " s";
}
