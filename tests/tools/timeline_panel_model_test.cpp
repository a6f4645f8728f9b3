// The timeline panel's arithmetic: the view's zoom, scroll and paging, the ruler's ticks across
// tempo changes, snapping and stepping the playhead, the picture's box above the panel, and the
// scenes and lanes made from a compiled timeline (keys, lines, repeats, ranges).
#include "tools/rehearse/timeline_panel_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

namespace {

TempoMap tempo(double rows_per_beat, std::int32_t beats_per_bar, double offset_rows = 0) {
    TempoMap map;
    tempo_map_start(map, rows_per_beat, beats_per_bar, offset_rows);
    return map;
}

// 8 rows a beat, 4 beats a bar to bar 2, then 4 rows a beat, 3 beats a bar.
TempoMap changing_tempo() {
    TempoMap map = tempo(8, 4);
    EXPECT_TRUE(tempo_map_change(map, 2, 4, 3));
    return map;
}

CompiledTimeline compile_ok(const std::string& text) {
    CompiledTimeline timeline;
    TimelineMessage error;
    EXPECT_TRUE(compile_timeline(text, timeline, error)) << timeline_message_text(error);
    return timeline;
}

}  // namespace

TEST(TimelineView, ZoomKeepsTheRowUnderThePointerAndStaysInItsLimits) {
    struct Case {
        TimelineView view;
        double factor, pointer;
        TimelineView expected;
    };
    const std::vector<Case> cases{
        {{0, 256}, 2, 0.5, {64, 128}},
        {{0, 256}, 0.5, 0, {0, 512}},
        {{100, 256}, 2, 1, {228, 128}},
        {{0, 256}, 1000, 0.5, {124, view_fewest_rows}},
        {{0, 256}, 1e-9, 0, {0, view_most_rows}},
        {{0, 256}, 0, 0.5, {0, 256}},       // no factor: no change
        {{0, 256}, 2, 7, {128, 128}},       // a pointer past the edge counts as on it
    };
    for (const Case& c : cases) {
        const TimelineView v = view_zoomed(c.view, c.factor, c.pointer);
        EXPECT_DOUBLE_EQ(v.first_row, c.expected.first_row) << c.factor << " at " << c.pointer;
        EXPECT_DOUBLE_EQ(v.rows_across, c.expected.rows_across) << c.factor << " at " << c.pointer;
    }
    const TimelineView scrolled = view_scrolled({10, 64}, -30);
    EXPECT_DOUBLE_EQ(scrolled.first_row, -20);
    EXPECT_DOUBLE_EQ(scrolled.rows_across, 64);
}

TEST(TimelineView, FollowingTurnsThePageOnlyWhenThePlayheadLeavesIt) {
    struct Case {
        double row;
        double first_row;
    };
    const std::vector<Case> cases{{0, 0}, {100, 0}, {230, 0}, {231, 231 - 25.6}, {-5, -5 - 25.6}, {1000, 1000 - 25.6}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(view_following({0, 256}, c.row).first_row, c.first_row) << c.row;
}

// Paused, a jump keeps a view that shows the row, wherever it was scrolled, and pages to one out
// of it.
TEST(TimelineView, ShowingKeepsARowInSightAndTheViewElse) {
    struct Case {
        double row;
        double first_row;
    };
    const std::vector<Case> cases{{0, 0}, {240, 0}, {256, 0}, {257, 257 - 25.6}, {-5, -5 - 25.6}, {NAN, 0}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(view_showing({0, 256}, c.row).first_row, c.first_row) << c.row;
}

// The waveform's heights: by peak the loudest fills the lane; in decibels the loudest is the edge,
// 48 dB below it the middle, and half the loudest 6 dB below the edge.
TEST(TimelinePanelWave, HeightsByPeakAndInDecibels) {
    struct Case {
        float sample, loudest;
        bool decibels;
        float height;
    };
    const Case cases[] = {
        {0.25f, 0.25f, false, 1},     {-0.125f, 0.25f, false, -0.5f}, {0.5f, 0.25f, false, 1},
        {0.25f, 0.25f, true, 1},      {-0.25f, 0.25f, true, -1},      {0.125f, 0.25f, true, 1 - 6.0206f / 48},
        {0.0001f, 0.25f, true, 0},    {0, 0.25f, true, 0},            {NAN, 0.25f, false, 0},
        {0.5f, 0, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(wave_lane_height(c.sample, c.loudest, c.decibels), c.height, 1e-4) << c.sample << " " << c.decibels;
    Waveform waveform;
    EXPECT_EQ(waveform_loudest(waveform), 1.0f);
    waveform.blocks = {{-0.1f, 0.2f}, {-0.4f, 0.1f}};
    EXPECT_EQ(waveform_loudest(waveform), 0.4f);
}

TEST(TimelineView, OpensOnEightBarsFromTheBarOfThePlayhead) {
    struct Case {
        const char* what;
        TempoMap map;
        double row;
        TimelineView expected;
    };
    const std::vector<Case> cases{
        {"bar 3 of 32 rows", tempo(8, 4), 100, {96, 256}},
        {"on a bar line", tempo(8, 4), 64, {64, 256}},
        {"bar 0 a little into the music", tempo(8, 4, 10), 50, {42, 256}},
        {"across a tempo change: bars 2 to 10 of 12 rows", changing_tempo(), 70, {64, 96}},
        {"128 bpm: bars of 37.5 rows", tempo(9.375, 4), 40, {37.5, 300}},
        {"no tempo: 8 rows a beat, 4 a bar", TempoMap{}, 33, {32, 256}},
    };
    for (const Case& c : cases) {
        const TimelineView v = view_opening(c.map, c.row);
        EXPECT_DOUBLE_EQ(v.first_row, c.expected.first_row) << c.what;
        EXPECT_DOUBLE_EQ(v.rows_across, c.expected.rows_across) << c.what;
    }
}

TEST(TimelineView, RulerShowsBeatsWhenThereIsRoomAndThinsBarsWhenThereIsNot) {
    using Tick = std::tuple<double, std::int64_t, std::int32_t>;
    const auto ticks_of = [](const TempoMap& map, TimelineView view, double width) {
        std::vector<Tick> out;
        for (const TempoTick& t : ruler_ticks(map, view, width, 8)) out.emplace_back(t.row, t.bar, t.beat);
        return out;
    };
    // 10 pixels a row: every beat.
    EXPECT_EQ(ticks_of(tempo(8, 4), {4, 40}, 400),
              (std::vector<Tick>{{8, 0, 1}, {16, 0, 2}, {24, 0, 3}, {32, 1, 0}, {40, 1, 1}}));
    // Across the change: 4 rows a beat and 3 beats a bar from bar 2 (row 64) on.
    EXPECT_EQ(ticks_of(changing_tempo(), {56, 24}, 240),
              (std::vector<Tick>{{56, 1, 3}, {64, 2, 0}, {68, 2, 1}, {72, 2, 2}, {76, 3, 0}, {80, 3, 1}}));
    // 128 bpm: beats between rows.
    EXPECT_EQ(ticks_of(tempo(9.375, 4), {0, 20}, 200), (std::vector<Tick>{{0, 0, 0}, {9.375, 0, 1}, {18.75, 0, 2}}));
    // 0.2 pixels a row: a bar is 6.4 pixels, so every second bar and no beats.
    EXPECT_EQ(ticks_of(tempo(8, 4), {0, 320}, 64), (std::vector<Tick>{{0, 0, 0}, {64, 2, 0}, {128, 4, 0}, {192, 6, 0},
                                                                       {256, 8, 0}, {320, 10, 0}}));
    EXPECT_TRUE(ticks_of(tempo(8, 4), {0, 320}, 0).empty());
}

TEST(TimelineView, RulerNumbersBarsOnTheirLinesWithoutRunningIntoEachOther) {
    struct Case {
        const char* what;
        TempoMap map;
        TimelineView view;
        double width, label_width;
        std::vector<std::int64_t> expected;  // the bars numbered
    };
    const std::vector<Case> cases{
        {"room for every bar: 32 pixels a bar", tempo(8, 4), {0, 128}, 128, 20, {0, 1, 2, 3, 4}},
        {"3-digit numbers, 12.8 pixels a bar: every 4th", tempo(8, 4), {3200, 1280}, 512, 27,
         {100, 104, 108, 112, 116, 120, 124, 128, 132, 136, 140}},
        {"across the change to 3-beat bars of 12 pixels: every 2nd", changing_tempo(), {0, 160}, 160, 20,
         {0, 1, 2, 4, 6, 8, 10}},
    };
    for (const Case& c : cases) {
        const std::vector<TempoTick> lines = ruler_ticks(c.map, c.view, c.width, 8);
        const std::vector<TempoTick> labels = ruler_bar_labels(c.map, c.view, c.width, c.label_width);
        std::vector<std::int64_t> bars;
        for (std::size_t i = 0; i < labels.size(); ++i) {
            bars.push_back(labels[i].bar);
            EXPECT_EQ(labels[i].beat, 0) << c.what;
            const auto on_line = [&](const TempoTick& t) { return t.row == labels[i].row && t.beat == 0; };
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), on_line)) << c.what << ": bar " << labels[i].bar << " has no line";
            if (i > 0) {
                EXPECT_GE(view_x_of_row(c.view, labels[i].row, c.width) - view_x_of_row(c.view, labels[i - 1].row, c.width),
                          c.label_width - 1e-9) << c.what << ": bar " << labels[i].bar;
            }
        }
        EXPECT_EQ(bars, c.expected) << c.what;
    }
}

TEST(TimelineView, SnapsAndStepsToRowsBeatsAndBars) {
    const TempoMap t128 = tempo(9.375, 4);  // beats at rows 0, 9, 19, 28, ...; bars at 0, 38, 75
    struct Snap {
        double row;
        bool by_rows;
        std::int32_t expected;
    };
    for (const Snap& c : std::vector<Snap>{{14, false, 9}, {14.1, false, 19}, {14.4, true, 14}, {-3, false, 0},
                                           {-3, true, 0}, {NAN, false, 0}, {27, false, 28}})
        EXPECT_EQ(snap_row(t128, c.row, c.by_rows), c.expected) << c.row << (c.by_rows ? " by rows" : " by beats");

    struct Step {
        const char* what;
        TempoMap map;
        double row;
        int direction;
        bool beat, bar;
        std::int32_t expected;
    };
    const std::vector<Step> steps{
        {"a row on", tempo(8, 4), 10, 1, false, false, 11},
        {"a row back from 0 stays", tempo(8, 4), 0, -1, false, false, 0},
        {"a fractional row: from the nearest", tempo(8, 4), 10.6, -1, false, false, 10},
        {"to the next beat", tempo(8, 4), 10, 1, true, false, 16},
        {"back to the beat it lies in", tempo(8, 4), 10, -1, true, false, 8},
        {"from a beat, the one before", tempo(8, 4), 8, -1, true, false, 0},
        {"to the next bar", tempo(8, 4), 10, 1, false, true, 32},
        {"from a bar, the next", tempo(8, 4), 32, 1, false, true, 64},
        {"from a bar, the one before", tempo(8, 4), 32, -1, false, true, 0},
        {"128 bpm: the beat after row 9", t128, 9, 1, true, false, 19},
        {"128 bpm: the beat before row 19", t128, 19, -1, true, false, 9},
        {"128 bpm: the bar after row 10", t128, 10, 1, false, true, 38},
        {"across a tempo change, by beats", changing_tempo(), 64, 1, true, false, 68},
        {"across a tempo change, by bars", changing_tempo(), 65, 1, false, true, 76},
        {"across a tempo change, back a bar", changing_tempo(), 76, -1, false, true, 64},
    };
    for (const Step& c : steps) {
        const TempoUnit unit = c.bar ? TempoUnit::bar : c.beat ? TempoUnit::beat : TempoUnit::row;
        EXPECT_EQ(tempo_step(c.map, c.row, c.direction, unit), c.expected) << c.what;
    }
}

TEST(TimelinePanelLayout, PictureKeepsSixteenByNineAboveThePanel) {
    struct Case {
        int width, height;
        int panel;
        ViewportPlan expected;
    };
    const std::vector<Case> cases{
        {1280, 720, 300, {267, 300, 746, 419, 1.77777f}},   // pillars beside it
        {640, 1000, 300, {0, 470, 640, 360, 1.77777f}},     // bands above and below
        {1280, 1020, 300, {0, 300, 1280, 720, 1.77777f}},   // exactly 16:9 above
        {64, 36, 300, {31, 300, 1, 1, 1.77777f}},           // no room: a pixel, never nothing
    };
    for (const Case& c : cases) {
        const ViewportPlan p = picture_above_panel(c.width, c.height, c.panel);
        EXPECT_EQ(std::make_tuple(p.x, p.y, p.width, p.height), std::make_tuple(c.expected.x, c.expected.y, c.expected.width,
                                                                                c.expected.height))
            << c.width << "x" << c.height;
    }
    EXPECT_EQ(panel_height_for(720), 300);
    EXPECT_EQ(panel_height_for(360), 180);
    const PanelLayout layout = panel_layout(960, 720, 300);
    EXPECT_FLOAT_EQ(layout.top, 420);
    EXPECT_LT(layout.top, layout.ruler_top);
    EXPECT_LT(layout.ruler_top, layout.wave_top);
    EXPECT_LT(layout.wave_top, layout.band_top);
    EXPECT_LT(layout.band_top, layout.lanes_top);
    EXPECT_GE(layout.bottom - layout.lanes_top, 6 * 20);  // six lanes of 20 pixels at least
    EXPECT_FLOAT_EQ(layout.axis_left + layout.axis_width, 952);
}

namespace {

// Scene 3 (no track3) with a repeat block, scene 4, the end; 32 rows a bar.
const std::string lanes_fixture =
    "tempo 8 4\n"
    "mark drop at 2\n"
    "scene 3 at 0\n"
    "0 slide_brightness 0.2 linear\n"  // line 4
    "2 slide_brightness 0.8\n"
    "0 slide_texture screen1\n"
    "0 slide_y 0\n"
    "0 slide_z 0\n"
    "0 slide_x 0\n"
    "repeat 2 every 1\n"
    "1 slide_y 1 smooth\n"  // line 11
    "done\n"
    "scene 4 at 4\n"
    "4 sign_red 2\n"  // past its range of 0 to 1
    "4 sign_green 0\n"
    "end at 8\n";

}  // namespace

TEST(TimelinePanelLanes, ScenesAndTheirLanesComeFromTheCompiledTimeline) {
    const CompiledTimeline timeline = compile_ok(lanes_fixture);
    const std::vector<SceneSpanView> spans = scene_spans(timeline);
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans[0].label, "3 slide");
    EXPECT_EQ(spans[1].label, "4 sign");
    EXPECT_EQ(spans[2].label, "end");
    EXPECT_EQ(spans[0].end_row, 128);
    EXPECT_EQ(spans[1].start_row, 128);
    EXPECT_EQ(scene_span_at(spans, 127.9), &spans[0]);
    EXPECT_EQ(scene_span_at(spans, 128), &spans[1]);

    const std::vector<Lane> lanes = lanes_of_span(timeline, spans[0]);
    std::vector<std::string> names;
    for (const Lane& lane : lanes) names.push_back(lane.name);
    EXPECT_EQ(names, (std::vector<std::string>{"slide_brightness", "slide_y", "slide_texture", "slide_z", "slide_x"}));
    using K = std::tuple<std::int32_t, float, Interpolation, int, bool>;
    const auto keys = [](const Lane& lane) {
        std::vector<K> out;
        for (const LaneKey& k : lane.keys) out.emplace_back(k.row, k.value, k.shape, k.line, k.repeated);
        return out;
    };
    EXPECT_EQ(keys(lanes[0]), (std::vector<K>{{0, 0.2f, Interpolation::Linear, 4, false}, {64, 0.8f, Interpolation::Hold, 5, false}}));
    EXPECT_EQ(keys(lanes[1]), (std::vector<K>{{0, 0.0f, Interpolation::Hold, 7, false},
                                              {32, 1.0f, Interpolation::SmoothStep, 11, true},
                                              {64, 1.0f, Interpolation::SmoothStep, 11, true}}));
    EXPECT_TRUE(lanes[2].picture);
    EXPECT_FALSE(lanes[0].picture);
    EXPECT_EQ(lanes[1].low, -3);
    EXPECT_EQ(lanes[1].high, 3);

    const std::vector<Lane> sign = lanes_of_span(timeline, spans[1]);
    ASSERT_EQ(sign.size(), 6u);
    EXPECT_EQ(sign[0].name, "sign_red");
    EXPECT_EQ(sign[0].low, 0);
    EXPECT_EQ(sign[0].high, 2);  // widened to its key
    EXPECT_EQ(sign[2].keys.size(), 0u);  // sign_blue has none of its own
    EXPECT_TRUE(lanes_of_span(timeline, spans[2]).empty());

    // From track files: the keys the tracks hold within the scene, without lines.
    CompiledTimeline tracks_only;
    tracks_only.tracks = timeline.tracks;
    const std::vector<Lane> from_tracks = lanes_of_span(tracks_only, scene_spans(tracks_only)[0]);
    EXPECT_EQ(keys(from_tracks[0]), (std::vector<K>{{0, 0.2f, Interpolation::Linear, 0, false}, {64, 0.8f, Interpolation::Hold, 0, false}}));
}

TEST(TimelinePanelLanes, KeysAreFoundUnderThePointerAndValuesAtHeights) {
    Lane lane{1, nullptr, "x", false, -3, 3, {{0, 0, Interpolation::Hold, 1, false}, {64, 1, Interpolation::Hold, 2, false},
                                             {70, 2, Interpolation::Hold, 3, false}}};
    const TimelineView view{0, 128};  // a pixel a row over 128 pixels
    struct Case {
        double x;
        std::optional<std::size_t> key;
    };
    for (const Case& c : std::vector<Case>{{3, 0}, {-6, 0}, {7, std::nullopt}, {62, 1}, {67, 1}, {68, 2}, {32, std::nullopt}})
        EXPECT_EQ(key_near(lane, view, 128, c.x, 6), c.key) << c.x;
    EXPECT_EQ(key_at_row(lane, 70), 2u);
    EXPECT_EQ(key_at_row(lane, 69), std::nullopt);
    // The keys of a stretch of rows, ends included, found by search: what a frame draws.
    struct Range {
        double from, to;
        std::size_t first, last;
    };
    for (const Range& c : std::vector<Range>{{0, 0, 0, 1}, {-5, 63.9, 0, 1}, {0.1, 64, 1, 2}, {1, 100, 1, 3}, {71, 80, 3, 3},
                                             {-9, -1, 0, 0}}) {
        const KeyRange r = keys_between(lane, c.from, c.to);
        EXPECT_EQ(r.first, c.first) << c.from << " to " << c.to;
        EXPECT_EQ(r.last, c.last) << c.from << " to " << c.to;
    }
    // Among many keys, the one under the pointer, and of two as near the earlier.
    Lane dense{1, nullptr, "x", false, 0, 1, {}};
    for (std::int32_t row = 0; row < 100000; row += 2) dense.keys.push_back({row, 0, Interpolation::Hold, 0, false});
    EXPECT_EQ(key_near(dense, {50000, 128}, 128, 3, 6), 25001u);   // row 50003: 50002 and 50004 as near
    EXPECT_EQ(key_near(dense, {50000, 128}, 128, 2.4, 6), 25001u);
    EXPECT_EQ(key_at_row(dense, 99998), 49999u);
    EXPECT_EQ(key_at_row(dense, 99999), std::nullopt);
    EXPECT_DOUBLE_EQ(lane_y_of_value(lane, 0, 60), 30);
    EXPECT_DOUBLE_EQ(lane_y_of_value(lane, 3, 60), 0);
    EXPECT_DOUBLE_EQ(lane_y_of_value(lane, -3, 60), 60);
    for (const double y : {0.0, 13.0, 45.5, 60.0})
        EXPECT_NEAR(lane_y_of_value(lane, lane_value_of_y(lane, y, 60), 60), y, 1e-4);
    EXPECT_EQ(next_shape(Interpolation::Hold), Interpolation::Linear);
    EXPECT_EQ(next_shape(Interpolation::Linear), Interpolation::SmoothStep);
    EXPECT_EQ(next_shape(Interpolation::SmoothStep), Interpolation::EaseIn);
    EXPECT_EQ(next_shape(Interpolation::EaseIn), Interpolation::Hold);
}

TEST(TimelinePanelLanes, KeysCloserThanTheMarksSpacingShareAMark) {
    // Keys at rows 0, 1, 2, 10 and 11 over 128 pixels: a pixel a row at 128 rows across.
    Lane lane{1, nullptr, "x", false, 0, 1, {{0, 0.5f, Interpolation::Hold, 1, true}, {1, 0.9f, Interpolation::Hold, 2, false},
                                            {2, 0.1f, Interpolation::Hold, 3, true}, {10, 0.3f, Interpolation::Hold, 4, true},
                                            {11, 0.4f, Interpolation::Hold, 5, true}}};
    const KeyRange all{0, lane.keys.size()};
    struct Mark {
        std::size_t first, last;
        double x;
        float low, high;
        bool repeated;
    };
    struct Case {
        double rows_across, spacing;
        std::vector<Mark> marks;
    };
    const std::vector<Case> cases{
        // Keys as far apart as the spacing, or further: a mark a key, as it is.
        {128, 1, {{0, 1, 0, 0.5f, 0.5f, true}, {1, 2, 1, 0.9f, 0.9f, false}, {2, 3, 2, 0.1f, 0.1f, true},
                  {3, 4, 10, 0.3f, 0.3f, true}, {4, 5, 11, 0.4f, 0.4f, true}}},
        // Within 2 pixels of a mark's first key: 0 and 1 share one, 2 starts the next.
        {128, 2, {{0, 2, 0, 0.5f, 0.9f, false}, {2, 3, 2, 0.1f, 0.1f, true}, {3, 5, 10, 0.3f, 0.4f, true}}},
        // Zoomed out to 16 rows a pixel: everything within a pixel of the first.
        {2048, 2, {{0, 5, 0, 0.1f, 0.9f, false}}},
    };
    std::vector<KeyMark> marks{{{9, 9}, 0, 0, 0, false}};  // what the frame before left
    for (const Case& c : cases) {
        key_marks(lane, all, {0, c.rows_across}, 128, c.spacing, marks);
        ASSERT_EQ(marks.size(), c.marks.size()) << c.rows_across << " rows across";
        for (std::size_t i = 0; i < marks.size(); ++i) {
            EXPECT_EQ(marks[i].keys.first, c.marks[i].first) << i;
            EXPECT_EQ(marks[i].keys.last, c.marks[i].last) << i;
            EXPECT_DOUBLE_EQ(marks[i].x, c.marks[i].x * 128 / c.rows_across) << i;
            EXPECT_EQ(marks[i].low, c.marks[i].low) << i;
            EXPECT_EQ(marks[i].high, c.marks[i].high) << i;
            EXPECT_EQ(marks[i].repeated, c.marks[i].repeated) << i;
        }
    }
    // Only the keys asked for; a range past the lane's end draws what there is.
    key_marks(lane, {3, 9}, {0, 128}, 128, 2, marks);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].keys.first, 3u);
    EXPECT_EQ(marks[0].keys.last, 5u);
    // However many keys a lane zoomed far out holds, a mark every 2 pixels at most.
    Lane dense{1, nullptr, "x", false, 0, 1, {}};
    for (std::int32_t row = 0; row < 200000; ++row) dense.keys.push_back({row, static_cast<float>(row % 7), Interpolation::Hold, 0, false});
    key_marks(dense, {0, dense.keys.size()}, {0, 200000}, 1136, 2, marks);
    EXPECT_LE(marks.size(), 1136u / 2 + 1);
    EXPECT_EQ(marks.front().low, 0);
    EXPECT_EQ(marks.front().high, 6);
    EXPECT_EQ(marks.back().keys.last, dense.keys.size());
}
