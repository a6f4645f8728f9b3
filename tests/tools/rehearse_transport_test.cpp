// The rehearsal's transport arithmetic as tables: rows against bars, beats, seconds and samples,
// bar and beat steps at the edges of the show, the four-bar loop, and the show's end.
#include "tools/rehearse/rehearse_transport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr Tempo show_tempo{8, 4};  // a bar is 32 rows
constexpr Tempo waltz{10, 3};      // a bar is 30 rows
constexpr Tempo at_128{9.375, 4};  // 128 bpm: a bar is 37.5 rows, its lines on the nearest row

}  // namespace

TEST(RehearseTransport, RowsBarsBeatsSecondsAndSamples) {
    struct Case {
        double row;
        Tempo tempo;
        std::int64_t bar;
        std::int32_t beat;
        std::int64_t sample;  // at 44.1 kHz
    };
    const Case cases[] = {
        {0, show_tempo, 0, 0, 0},
        {7.99, show_tempo, 0, 0, 17618},        // 17617.95 rounds up
        {8, show_tempo, 0, 1, 17640},
        {31.999, show_tempo, 0, 3, 70558},      // the last moment of bar 0
        {32, show_tempo, 1, 0, 70560},
        {16 * 32 + 2 * 8 + 4, show_tempo, 16, 2, 1173060},
        {-5, show_tempo, 0, 0, -11025},         // before the start counts as bar 0
        {90, waltz, 3, 0, 198450},
        {89.25, waltz, 2, 2, 196796},           // 196796.25 rounds down
        {2816, show_tempo, 88, 0, 6209280},     // 140.8 s
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const BarBeat at = bar_beat_of_row(c.row, c.tempo);
        EXPECT_EQ(at.bar, c.bar);
        EXPECT_EQ(at.beat, c.beat);
        EXPECT_EQ(sample_of_row(c.row, 44100), c.sample);
        EXPECT_DOUBLE_EQ(seconds_of_row(c.row) * 20.0, c.row);
    }
    EXPECT_EQ(row_of_bar(16, show_tempo), 512.0);
    EXPECT_EQ(row_of_bar(3, waltz), 90.0);
    // Sample and row agree both ways at other rates too: 48 kHz, the bar line of bar 5.
    EXPECT_EQ(sample_of_row(row_of_bar(5, show_tempo), 48000), 384000);
}

// Forwards to the next line; backwards to the line the row lies in, or the one before when
// the row is less than half a step past it; never before 0 nor past the end.
TEST(RehearseTransport, BarAndBeatSteps) {
    struct Case {
        double row;
        int direction;
        bool by_beat;
        double end_row;  // -1: no end known
        double expected;
    };
    const Case cases[] = {
        {0, 1, false, -1, 32},      {0.5, 1, false, -1, 32},     {32, 1, false, -1, 64},
        {31.9, 1, false, -1, 32},   {50, -1, false, -1, 32},     {47.9, -1, false, -1, 0},
        {48, -1, false, -1, 32},    {32, -1, false, -1, 0},      {10, -1, false, -1, 0},
        {0, -1, false, -1, 0},      {-3, -1, false, -1, 0},      {100, 1, false, 120, 120},
        {120, 1, false, 120, 120},  {120, -1, false, 120, 96},   {9, 1, true, -1, 16},
        {20, -1, true, -1, 16},     {18, -1, true, -1, 8},       {3, -1, true, -1, 0},
        {2816, 1, false, 2816, 2816},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(step_row(c.row, c.direction, c.by_beat, show_tempo, c.end_row), c.expected)
            << "row " << c.row << " direction " << c.direction << (c.by_beat ? " beat" : " bar");
    }
    EXPECT_EQ(step_row(44, 1, false, waltz, -1), 60);
    EXPECT_EQ(step_row(44, -1, true, waltz, -1), 30);
    // A tempo off the rows steps to the rows where the timeline compiler puts its bar lines.
    EXPECT_EQ(step_row(0, 1, false, at_128, -1), 38);
    EXPECT_EQ(step_row(38, 1, false, at_128, -1), 75);
    EXPECT_EQ(step_row(75, 1, false, at_128, -1), 113);
    EXPECT_EQ(step_row(40, -1, false, at_128, -1), 0);
    EXPECT_EQ(step_row(0, 1, true, at_128, -1), 9);
    EXPECT_EQ(row_of_bar(3, at_128), 113);
    EXPECT_EQ(bar_beat_of_row(47, at_128).beat, 1);  // the key of 1:1
    EXPECT_EQ(bar_beat_of_row(47, at_128).bar, 1);
}

// The loop covers the four bars from the bar the row lies in; playback wraps to its start once
// the row reaches its end (not before); a seek out of it ends it, one inside keeps it.
TEST(RehearseTransport, LoopBoundaries) {
    const TransportLoop loop = loop_around(70, show_tempo);
    EXPECT_TRUE(loop.on);
    EXPECT_EQ(loop.start_row, 64);
    EXPECT_EQ(loop.end_row, 192);
    EXPECT_EQ(loop_around(0, show_tempo).start_row, 0);
    EXPECT_EQ(loop_around(-2, show_tempo).start_row, 0);
    EXPECT_EQ(loop_around(89.9, waltz).end_row, 180);

    struct Case {
        double row;
        std::optional<double> wrap;
        bool holds;
    };
    const Case cases[] = {
        {64, std::nullopt, true},   {191.99, std::nullopt, true}, {192, 64.0, false},
        {195.5, 64.0, false},       {63.9, std::nullopt, false},  {0, std::nullopt, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(loop_wrap(loop, c.row), c.wrap) << c.row;
        EXPECT_EQ(loop_holds(loop, c.row), c.holds) << c.row;
    }
    const TransportLoop off{};
    EXPECT_EQ(loop_wrap(off, 1e6), std::nullopt);
    EXPECT_FALSE(loop_holds(off, 0));
}

TEST(RehearseTransport, TheShowEndsAtTheFirstEndValue) {
    constexpr std::int32_t hold = 0;
    const std::vector<Keyframe> ends{{0, 0, hold}, {64, 3, hold}, {2816, 8, hold}, {3000, 777, hold}};
    EXPECT_EQ(show_end_row(ends), 2816);
    const std::vector<Keyframe> late{{0, 0, hold}, {100, 777, hold}};
    EXPECT_EQ(show_end_row(late), 100);
    const std::vector<Keyframe> never{{0, 0, hold}, {32, 9, hold}, {64, 776, hold}};
    EXPECT_EQ(show_end_row(never), -1);
    EXPECT_EQ(show_end_row({}), -1);
}
