// The rehearsal's transport on the timeline's own tempo map: for plain tempos, a bar 0 that starts
// into the music, changes of tempo and bars of 3 and 7 beats, where --at, the bar and beat steps,
// the loop, the overlay's place and tempo and the show's end land is compared with the rows the
// timeline compiler gives the same times (as marks and an end line), never with the transport's
// own arithmetic. And the music's seconds and samples of rows.
#include "tools/rehearse/rehearse_transport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "scenes/scene_catalogue.h"
#include "tools/show_timeline/timeline_compiler.h"

namespace {

constexpr std::int64_t bars_compiled = 16;

// A timeline's tempo lines with a mark on every bar line ("b5") and beat ("b5_2") of the first
// bars_compiled bars and the show's end at bar 12; beats_of(bar) is each bar's length in beats.
struct Compiled {
    TempoMap tempo;
    std::map<std::string, double> rows;  // by mark name, from the compiler
    double end_row = -1;
    double bar(std::int64_t b) const { return rows.at("b" + std::to_string(b)); }
    double beat(std::int64_t b, std::int32_t k) const { return rows.at("b" + std::to_string(b) + "_" + std::to_string(k)); }
};

struct TempoCase {
    const char* what;
    std::string tempo_lines;
    std::vector<std::pair<std::int64_t, std::int32_t>> beats_from;  // (bar, beats a bar) from that bar on
    std::int32_t beats_of(std::int64_t bar) const {
        std::int32_t beats = 4;
        for (const auto& [from, n] : beats_from)
            if (bar >= from) beats = n;
        return beats;
    }
};

Compiled compile(const TempoCase& c) {
    std::string text = c.tempo_lines + "scene 3 at 0\n0 slide_brightness 1\nend at 12\n";
    for (std::int64_t bar = 0; bar < bars_compiled; ++bar) {
        text += "mark b" + std::to_string(bar) + " at " + std::to_string(bar) + "\n";
        for (std::int32_t k = 1; k < c.beats_of(bar); ++k)
            text += "mark b" + std::to_string(bar) + "_" + std::to_string(k) + " at " + std::to_string(bar) + ":" +
                    std::to_string(k) + "\n";
    }
    CompiledTimeline timeline;
    TimelineMessage error;
    EXPECT_TRUE(compile_timeline(text, timeline, error)) << timeline_message_text(error);
    Compiled out;
    out.tempo = timeline.tempo;
    for (const TimelineMark& m : timeline.marks) out.rows[m.name] = m.row;
    for (std::int64_t bar = 0; bar < bars_compiled; ++bar) out.rows["b" + std::to_string(bar) + "_0"] = out.bar(bar);
    for (const Keyframe& k : timeline.tracks[scene_track_index])
        if (out.end_row < 0 && scene_ends_show(k.value)) out.end_row = k.row;
    return out;
}

const std::vector<TempoCase> tempo_cases = {
    {"8 rows a beat", "tempo 8 4\n", {}},
    {"128 bpm from 0.5 s, 100 bpm 3/4 from bar 4", "tempo 128 bpm 4 from 0.5 s\ntempo 100 bpm 3 at 4\n", {{4, 3}}},
    {"140 bpm from 0.12 s, 90 bpm 7/4 at 3, 174 bpm 3/4 at 9",
     "tempo 140 bpm 4 from 0.12 s\ntempo 90 bpm 7 at 3\ntempo 174 bpm 3 at 9\n",
     {{3, 7}, {9, 3}}},
    {"a waltz of 10 rows a beat from 2.4 s", "tempo 10 3 from 2.4 s\n", {{0, 3}}},
};

}  // namespace

// --at with a bar or a bar and beat starts where the compiler puts that time; a time that is not
// one is refused with the reason.
TEST(RehearseTransport, AtStartsWhereTheCompilerPutsTheTime) {
    for (const TempoCase& c : tempo_cases) {
        SCOPED_TRACE(c.what);
        const Compiled t = compile(c);
        std::string why;
        for (std::int64_t bar = 0; bar < bars_compiled; ++bar) {
            EXPECT_EQ(transport_row_of_time(t.tempo, std::to_string(bar), why), t.bar(bar)) << bar << ": " << why;
            for (std::int32_t k = 1; k < c.beats_of(bar); ++k)
                EXPECT_EQ(transport_row_of_time(t.tempo, std::to_string(bar) + ":" + std::to_string(k), why),
                          t.beat(bar, k));
        }
        EXPECT_EQ(transport_row_of_time(t.tempo, "4:9", why), std::nullopt);
        EXPECT_NE(why.find("the beat must be 0 to"), std::string::npos) << why;
        EXPECT_EQ(transport_row_of_time(t.tempo, "x", why), std::nullopt);
    }
}

// Bar and beat steps: forwards from a line or from between lines to the next line; backwards
// from a line to the one before, from late in a bar (or beat) to its own line and from early in it
// to the one before; back from bar 0 (or before it) to the music's start; never past the end.
TEST(RehearseTransport, StepsGoToTheCompilersBarAndBeatLines) {
    for (const TempoCase& c : tempo_cases) {
        SCOPED_TRACE(c.what);
        const Compiled t = compile(c);
        // From the music's start, forwards: bar 0's line, or bar 1's when bar 0 is at row 0.
        EXPECT_EQ(step_row(t.tempo, 0, 1, false, -1), t.bar(0) > 0 ? t.bar(0) : t.bar(1));
        EXPECT_EQ(step_row(t.tempo, 0, -1, false, -1), 0);
        EXPECT_EQ(step_row(t.tempo, t.bar(0), -1, false, -1), 0);
        EXPECT_EQ(step_row(t.tempo, t.bar(0), -1, true, -1), 0);
        for (std::int64_t bar = 0; bar + 1 < bars_compiled; ++bar) {
            SCOPED_TRACE(bar);
            const double line = t.bar(bar), next = t.bar(bar + 1);
            EXPECT_EQ(step_row(t.tempo, line, 1, false, -1), next);
            EXPECT_EQ(step_row(t.tempo, line + 0.5, 1, false, -1), next);
            EXPECT_EQ(step_row(t.tempo, next - 0.5, 1, false, -1), next);
            EXPECT_EQ(step_row(t.tempo, next - 0.5, -1, false, -1), line);
            EXPECT_EQ(step_row(t.tempo, line + 1, -1, false, -1), bar == 0 ? 0 : t.bar(bar - 1));
            EXPECT_EQ(step_row(t.tempo, next, -1, false, -1), line);
            EXPECT_EQ(step_row(t.tempo, line, 1, false, t.end_row), std::min(next, t.end_row));
            for (std::int32_t k = 0; k < c.beats_of(bar); ++k) {
                const double beat = t.beat(bar, k);
                const double next_beat = k + 1 < c.beats_of(bar) ? t.beat(bar, k + 1) : next;
                EXPECT_EQ(step_row(t.tempo, beat, 1, true, -1), next_beat) << "beat " << k;
                EXPECT_EQ(step_row(t.tempo, next_beat, -1, true, -1), beat) << "beat " << k;
                EXPECT_EQ(step_row(t.tempo, next_beat - 0.5, -1, true, -1), beat) << "beat " << k;
            }
        }
        EXPECT_EQ(step_row(t.tempo, t.end_row, 1, false, t.end_row), t.end_row);
    }
}

// L loops the four bars from the bar the row lies in, each end on the compiler's line (across a
// change of tempo too); playback wraps at the end, not before; a seek out of the loop ends it.
TEST(RehearseTransport, LoopCoversFourOfTheCompilersBars) {
    for (const TempoCase& c : tempo_cases) {
        SCOPED_TRACE(c.what);
        const Compiled t = compile(c);
        for (std::int64_t bar = 0; bar + loop_bars < bars_compiled; ++bar) {
            SCOPED_TRACE(bar);
            for (const double row : {t.bar(bar), t.bar(bar + 1) - 0.01, (t.bar(bar) + t.bar(bar + 1)) / 2}) {
                const TransportLoop loop = loop_around(t.tempo, row);
                EXPECT_TRUE(loop.on);
                EXPECT_EQ(loop.start_row, t.bar(bar)) << row;
                EXPECT_EQ(loop.end_row, t.bar(bar + loop_bars)) << row;
            }
        }
        // Before bar 0's line the loop starts at bar 0.
        EXPECT_EQ(loop_around(t.tempo, 0).start_row, t.bar(0));
        const TransportLoop loop = loop_around(t.tempo, t.bar(2));
        EXPECT_EQ(loop_wrap(loop, t.bar(6) - 0.01), std::nullopt);
        EXPECT_EQ(loop_wrap(loop, t.bar(6)), t.bar(2));
        EXPECT_TRUE(loop_holds(loop, t.bar(2)));
        EXPECT_TRUE(loop_holds(loop, t.bar(6) - 0.01));
        EXPECT_FALSE(loop_holds(loop, t.bar(6)));
        EXPECT_FALSE(loop_holds(loop, t.bar(2) - 1));
    }
    const TransportLoop off{};
    EXPECT_EQ(loop_wrap(off, 1e6), std::nullopt);
    EXPECT_FALSE(loop_holds(off, 0));
}

// The overlay's and the panel's place: on a bar line the bar, on a beat bar:beat, a row after a
// line the line +1 and a row before the next one the next line -1; the tempo heard there.
TEST(RehearseTransport, PlaceAndTempoTextOnTheCompilersLines) {
    for (const TempoCase& c : tempo_cases) {
        SCOPED_TRACE(c.what);
        const Compiled t = compile(c);
        for (std::int64_t bar = 1; bar < bars_compiled; ++bar) {
            const std::string b = std::to_string(bar);
            EXPECT_EQ(position_text(t.tempo, t.bar(bar)).rfind(b + "   ", 0), 0u) << position_text(t.tempo, t.bar(bar));
            EXPECT_NE(position_text(t.tempo, t.bar(bar)).find("row " + std::to_string(std::llround(t.bar(bar)))),
                      std::string::npos);
            EXPECT_EQ(position_text(t.tempo, t.beat(bar, 1)).rfind(b + ":1   ", 0), 0u);
            EXPECT_EQ(position_text(t.tempo, t.bar(bar) - 1).rfind(b + "-1   ", 0), 0u)
                << position_text(t.tempo, t.bar(bar) - 1);
        }
    }
    const Compiled changing = compile(tempo_cases[1]);
    EXPECT_EQ(tempo_text(changing.tempo, changing.bar(4) - 1), "128 bpm, 4 beats a bar");
    EXPECT_EQ(tempo_text(changing.tempo, changing.bar(4)), "100 bpm, 3 beats a bar");
    EXPECT_EQ(position_text(changing.tempo, 2.5 * 20), "1+2   2.50 s   row 50") << "bar 1 is row 48";
    EXPECT_EQ(position_text(changing.tempo, 0), "0-10   0.00 s   row 0");
    // Track files say nothing of the tempo: the assumed one.
    EXPECT_EQ(tempo_text({}, 100), "150 bpm, 4 beats a bar");
    EXPECT_EQ(position_text({}, 72), "2:1   3.60 s   row 72");
}

TEST(RehearseTransport, SecondsAndSamplesOfRows) {
    struct Case {
        double row;
        std::int64_t sample;  // at 44.1 kHz
    };
    const Case cases[] = {
        {0, 0}, {7.99, 17618}, {8, 17640}, {31.999, 70558}, {-5, -11025}, {89.25, 196796}, {2816, 6209280},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sample_of_row(c.row, 44100), c.sample) << c.row;
        EXPECT_DOUBLE_EQ(seconds_of_row(c.row) * 20.0, c.row);
    }
    EXPECT_EQ(sample_of_row(160, 48000), 384000);
}
