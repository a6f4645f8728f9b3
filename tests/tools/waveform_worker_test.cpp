// The panel's waveform worker: the waveform of the music file comes from its thread without the
// caller waiting, and when asked again after the file was saved anew, the new music's.
#include "tools/rehearse/waveform_worker.h"

#include <gtest/gtest.h>

#include <chrono>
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
