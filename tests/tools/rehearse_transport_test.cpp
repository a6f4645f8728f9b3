// The rehearsal's transport arithmetic as tables: rows against bars, beats, seconds and samples,
// bar and beat steps at the edges of the show, the four-bar loop, and the show's end.
#include "tools/rehearse/rehearse_transport.h"

#include <gtest/gtest.h>

#include <vector>

#include "scenes/scene_catalogue.h"

namespace {

constexpr Tempo show_tempo{8, 4};  // a bar is 32 rows
constexpr Tempo waltz{10, 3};      // a bar is 30 rows
constexpr Tempo at_128{9.375, 4};  // 128 bpm: a bar is 37.5 rows, its lines on the nearest row
constexpr Tempo at_140{60.0 * 20 / 140, 4};  // 140 bpm: a bar is 34.29 rows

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

// At a tempo off the rows the loop's ends are the rounded lines of its first bar and of the bar
// after it (never a rounded line plus a rounded length), and a row on a line rounded down
// belongs to the bar that line starts.
TEST(RehearseTransport, LoopEndsOnTheBarLinesAtTemposOffTheRows) {
    struct Case {
        double row;
        Tempo tempo;
        double start, end;
        std::int64_t first_bar;
    };
    const Case cases[] = {
        {171, at_140, 171, 309, 5},       // bars 5-8: 171.43 and 308.57, not 171 + 137
        {200, at_140, 171, 309, 5},
        {308.9, at_140, 274, 411, 8},     // the last moment of bar 8 (from 274.29)
        {34, at_140, 34, 171, 1},         // bar 1's line 34.29 rounded down to 34
        {33.9, at_140, 0, 137, 0},
        {38, at_128, 38, 188, 1},         // 37.5 up to 38, 187.5 up to 188
        {37.9, at_128, 0, 150, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const TransportLoop loop = loop_around(c.row, c.tempo);
        EXPECT_EQ(loop.start_row, c.start);
        EXPECT_EQ(loop.end_row, c.end);
        EXPECT_EQ(bar_beat_of_row(loop.start_row, c.tempo).bar, c.first_bar);
        EXPECT_EQ(bar_beat_of_row(loop.end_row, c.tempo).bar, c.first_bar + loop_bars);
    }
    // Every bar at a range of tempos: the loop ends where the fourth bar after it starts, and
    // the rows just before a line lie in the bar (and beat) before it.
    for (const double bpm : {90.0, 128.0, 140.0, 150.0, 174.0, 111.0}) {
        for (const std::int32_t beats_per_bar : {3, 4, 7}) {
            const Tempo tempo{60.0 * 20 / bpm, beats_per_bar};
            for (std::int64_t bar = 0; bar < 120; ++bar) {
                SCOPED_TRACE(testing::Message() << bpm << " bpm " << beats_per_bar << "/4 bar " << bar);
                const double line = row_of_bar(bar, tempo);
                EXPECT_EQ(loop_around(line, tempo).end_row, row_of_bar(bar + loop_bars, tempo));
                EXPECT_EQ(loop_around(row_of_bar(bar + 1, tempo) - 0.01, tempo).start_row, line);
                EXPECT_EQ(bar_beat_of_row(line, tempo).bar, bar);
                EXPECT_EQ(bar_beat_of_row(line, tempo).beat, 0);
                if (bar > 0) {
                    EXPECT_EQ(bar_beat_of_row(line - 0.01, tempo).bar, bar - 1);
                    EXPECT_EQ(bar_beat_of_row(line - 0.01, tempo).beat, beats_per_bar - 1);
                }
            }
        }
    }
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
