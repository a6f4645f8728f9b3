// Time text and rows: every row written as a time reads back as that row, under tempo maps with
// whole and fractional beats, an offset and changes; and the forms chosen are the readable ones.
#include "tools/show_timeline/timeline_time.h"

#include <gtest/gtest.h>

#include <vector>

#include "scenes/scene_catalogue.h"

namespace {

TempoMap map_of(double rows_per_beat, std::int32_t beats_per_bar, double offset_rows) {
    TempoMap map;
    tempo_map_start(map, rows_per_beat, beats_per_bar, offset_rows);
    return map;
}

}  // namespace

TEST(TimelineTime, RowsReadBackFromTheirText) {
    std::vector<TempoMap> maps = {map_of(8, 4, 0), map_of(9.375, 4, 0), map_of(9.375, 4, 2.4), map_of(1, 1, 0.5),
                                  map_of(60.0 / 7, 3, 17.9)};
    TempoMap changing = map_of(9.375, 4, 2.4);
    ASSERT_TRUE(tempo_map_change(changing, 3, 60.0 / 7, 4));
    ASSERT_TRUE(tempo_map_change(changing, 5, 8, 3));
    ASSERT_FALSE(tempo_map_change(changing, 5, 8, 3));
    maps.push_back(changing);
    for (const TempoMap& map : maps) {
        for (std::int64_t row = 0; row < 400; ++row) {
            const std::string text = format_timeline_time(map, row);
            std::string why;
            const auto time = parse_timeline_time(map, text, why);
            ASSERT_TRUE(time) << why;
            EXPECT_EQ(tempo_row(map, *time), row) << text;
        }
    }
}

TEST(TimelineTime, WritesTheNearestBeat) {
    struct Case {
        double rows_per_beat;
        double offset_rows;
        std::int64_t row;
        const char* text;
    };
    const Case cases[] = {
        {8, 0, 0, "0"},       {8, 0, 32, "1"},         {8, 0, 40, "1:1"},  {8, 0, 43, "1:1+3"},
        {8, 0, 44, "1:1+4"},  // a tie goes to the earlier beat
        {8, 0, 45, "1:2-3"},  {8, 0, 511, "16-1"},     {8, 0, 535, "16:3-1"},
        {9.375, 0, 47, "1:1"}, {9.375, 2.4, 2, "0"},   {9.375, 2.4, 0, "0-2"}, {9.375, 2.4, 40, "1"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_timeline_time(map_of(c.rows_per_beat, 4, c.offset_rows), c.row), c.text);
    TempoMap changing = map_of(8, 4, 0);
    tempo_map_change(changing, 2, 10, 3);
    EXPECT_EQ(format_timeline_time(changing, 104), "3:1");
    std::int64_t bar = 0;
    EXPECT_TRUE(tempo_bar_at_row(changing, 94, bar));
    EXPECT_EQ(bar, 3);
    EXPECT_FALSE(tempo_bar_at_row(changing, 96, bar));
}

// The scenes along the rows: each from its key to the next one's (the last open), which values end
// the show, the span drawn at a row; the show ends at the first end value of either kind (the
// catalogue's show_end_row).
TEST(TimelineTime, ScenesSpanFromKeyToKeyAndTheShowEndsAtTheFirstEnd) {
    constexpr std::int32_t hold = 0;
    const std::vector<Keyframe> keys{{0, 0, hold}, {64, 3, hold}, {2816, 8, hold}, {3000, 777, hold}};
    const std::vector<SceneSpan> spans = timeline_scene_spans(keys);
    ASSERT_EQ(spans.size(), 4u);
    EXPECT_EQ(spans[0].end_row, 64);
    EXPECT_EQ(spans[1].start_row, 64);
    EXPECT_EQ(spans[1].end_row, 2816);
    EXPECT_EQ(spans[3].end_row, scene_span_open);
    EXPECT_FALSE(spans[1].ends_show);
    EXPECT_TRUE(spans[2].ends_show);
    EXPECT_TRUE(spans[3].ends_show);
    EXPECT_EQ(scene_span_at(spans, -1), &spans[0]);  // the first value holds before its key
    EXPECT_EQ(scene_span_at(std::vector<SceneSpan>{}, 0), nullptr);
    EXPECT_EQ(scene_span_at(spans, 63.9), &spans[0]);
    EXPECT_EQ(scene_span_at(spans, 64), &spans[1]);
    EXPECT_EQ(scene_span_at(spans, 1e9), &spans[3]);
    EXPECT_EQ(show_end_row(keys), 2816);
    const std::vector<Keyframe> late{{0, 0, hold}, {100, 777, hold}};
    EXPECT_EQ(show_end_row(late), 100);
    const std::vector<Keyframe> never{{0, 0, hold}, {32, 9, hold}, {64, 776, hold}};
    EXPECT_EQ(show_end_row(never), -1);
    EXPECT_EQ(show_end_row({}), -1);
    EXPECT_TRUE(timeline_scene_spans({}).empty());
}

// The text's numbers: the whole word and nothing else.
TEST(TimelineTime, NumbersAreWholeWords) {
    EXPECT_EQ(parse_timeline_count("12"), 12);
    for (const char* bad : {"", "-1", "+1", "1.5", "12x", " 1", "99999999999999999999"})
        EXPECT_EQ(parse_timeline_count(bad), std::nullopt) << bad;
    EXPECT_EQ(parse_timeline_decimal("0.12"), 0.12);
    EXPECT_EQ(parse_timeline_decimal("-3"), -3.0);
    for (const char* bad : {"", "inf", "nan", "1e999", "0.5s", "+1"})
        EXPECT_EQ(parse_timeline_decimal(bad), std::nullopt) << bad;
    EXPECT_EQ(parse_timeline_value("0.1"), 0.1f);
    EXPECT_EQ(parse_timeline_value("1e39"), std::nullopt);
}
