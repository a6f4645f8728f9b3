// Tap tempo from synthetic taps: steady and unsteady hands at known tempos, the mean over the
// latest taps only, a fresh start after a pause or a tap that goes back in time.
#include "tools/rehearse/tap_tempo.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::optional<double> tapped(const std::vector<double>& taps) {
    TapTempo tempo;
    for (const double t : taps) tap_tempo_add(tempo, t);
    return tap_tempo_bpm(tempo);
}

// Taps every 60/bpm s from `from`, each off by the jitter's next value.
std::vector<double> taps_at(double bpm, int count, double from = 10, std::vector<double> jitter = {0}) {
    std::vector<double> taps;
    for (int i = 0; i < count; ++i) taps.push_back(from + i * 60 / bpm + jitter[i % jitter.size()]);
    return taps;
}

}  // namespace

TEST(TapTempo, TheMeanIntervalOfTheLatestTaps) {
    struct Case {
        const char* what;
        std::vector<double> taps;
        std::optional<double> bpm;
        double within = 1e-9;
    };
    std::vector<double> slow_then_fast = taps_at(90, 6);
    for (const double t : taps_at(140, 9, slow_then_fast.back() + 60.0 / 140)) slow_then_fast.push_back(t);
    std::vector<double> paused = taps_at(200, 5);
    for (const double t : taps_at(135, 3, paused.back() + 2.5)) paused.push_back(t);
    std::vector<double> back = taps_at(100, 5, 40);
    for (const double t : taps_at(120, 4, 12)) back.push_back(t);
    const Case cases[] = {
        {"no taps", {}, std::nullopt},
        {"one tap", {3}, std::nullopt},
        {"two taps half a second apart", {1, 1.5}, 120},
        {"a steady 135", taps_at(135, 8), 135},
        // A hand up to 15 ms early and late: the mean over the first to the last tap (10 ms late).
        {"an unsteady 128", taps_at(128, 8, 10, {0, 0.015, -0.015, 0.01}), 60 / ((7 * 60 / 128.0 + 0.01) / 7)},
        {"only the latest eight count", slow_then_fast, 140, 1e-6},
        {"a pause of more than two seconds starts afresh", paused, 135, 1e-6},
        {"a tap before the latest starts afresh", back, 120, 1e-6},
        {"as slow as the pause allows: 30.5 bpm", taps_at(30.5, 4), 30.5, 1e-6},
        {"slower than that: each tap a start", taps_at(29, 4), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<double> bpm = tapped(c.taps);
        ASSERT_EQ(bpm.has_value(), c.bpm.has_value());
        if (bpm) {
            EXPECT_NEAR(*bpm, *c.bpm, c.within);
        }
    }
}
