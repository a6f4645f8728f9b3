#include "tools/show_timeline/timeline_compiler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "timeline/track_file.h"
#include "timeline/value_tracks.h"

// A message in a failed expectation, as the author reads it.
void PrintTo(const TimelineMessage& message, std::ostream* out) { *out << timeline_message_text(message); }

namespace {

CompiledTimeline compile_ok(const std::string& text) {
    CompiledTimeline timeline;
    TimelineMessage error;
    EXPECT_TRUE(compile_timeline(text, timeline, error)) << timeline_message_text(error) << "\n--- in:\n" << text;
    return timeline;
}

// The keys of one track as (row, value, type) for compact comparisons.
std::vector<std::tuple<int, float, int>> keys_of(const CompiledTimeline& t, std::size_t track) {
    std::vector<std::tuple<int, float, int>> keys;
    for (const Keyframe& k : t.tracks[track]) keys.emplace_back(k.row, k.value, k.type);
    return keys;
}

}  // namespace

// Bars, beats and rows all count from 0; the tempo decides how many rows each one is.
TEST(TimelineCompiler, TimesBecomeRows) {
    struct Case {
        const char* tempo;
        const char* time;
        int row;
    };
    const Case cases[] = {
        {"tempo 8 4", "0", 0},      {"tempo 8 4", "1", 32},      {"tempo 8 4", "2:1", 72},
        {"tempo 8 4", "2:1+3", 75}, {"tempo 8 4", "3+40", 136},  {"tempo 10 3", "2:2", 80},
        {"tempo 10 3", "0:1+1", 11}, {"tempo 8 4", "16-2", 510}, {"tempo 8 4", "16:3-1", 535},
        {"tempo 8 4", "1:0-0", 32},
    };
    for (const Case& c : cases) {
        const CompiledTimeline t =
            compile_ok(std::string(c.tempo) + "\nscene 0 at 0\n" + c.time + " track1 1\n");
        ASSERT_EQ(t.tracks[1].size(), 1u) << c.time;
        EXPECT_EQ(t.tracks[1][0].row, c.row) << c.tempo << " / " << c.time;
    }
}

// A tempo in beats a minute whose beat is no whole number of rows puts each time on the row
// nearest to it, counting rows after '+' and repeats in beats first so that nothing drifts.
TEST(TimelineCompiler, BeatsAMinuteGoToTheNearestRow) {
    struct Case {
        const char* tempo;
        const char* time;
        int row;
    };
    const Case cases[] = {
        {"tempo 128 bpm 4", "1:1", 47},     // beat 5 is 46.875 rows, 2.34375 s
        {"tempo 128 bpm 4", "0:1", 9},      // 9.375
        {"tempo 128 bpm 4", "1", 38},       // 37.5: half a row goes to the later row
        {"tempo 128 bpm 4", "1:1+2", 49},   // rows after '+' are added to the beat's row
        {"tempo 128 bpm 4", "100", 3750},   // far on, still the nearest row: no drift
        {"tempo 150 bpm 4", "2:1", 72},     // whole rows a beat: as 'tempo 8 4'
        {"tempo 127.5 bpm 3", "1", 28},     // 3 x 9.41 = 28.24
        {"tempo 60 bpm 4", "0:3", 60},
    };
    for (const Case& c : cases) {
        const CompiledTimeline t =
            compile_ok(std::string(c.tempo) + "\nscene 0 at 0\n" + c.time + " track1 1\n");
        ASSERT_EQ(t.tracks[1].size(), 1u) << c.time;
        EXPECT_EQ(t.tracks[1][0].row, c.row) << c.tempo << " / " << c.time;
    }
    // A repeat of a bar at 37.5 rows a bar alternates 37 and 38 rows; a scene line in it stays on
    // the bar lines.
    const CompiledTimeline t = compile_ok(
        "tempo 128 bpm 4\nscene 0 at 0\nrepeat 5 every 1\n  scene 3 at 1\n  1 slide_x 1\ndone\n");
    EXPECT_EQ(keys_of(t, 0), (std::vector<std::tuple<int, float, int>>{
                                 {0, 0.0f, 0}, {38, 3.0f, 0}, {75, 3.0f, 0}, {113, 3.0f, 0}, {150, 3.0f, 0},
                                 {188, 3.0f, 0}}));
    ASSERT_EQ(t.tempo.sections.size(), 1u);
    EXPECT_EQ(t.tempo.sections[0].rows_per_beat, 9.375);
}

// The note about rounding comes once, with the tempo's line, only when a beat is no whole row.
TEST(TimelineCompiler, NotesATempoOffTheRows) {
    const CompiledTimeline off = compile_ok("# a show\ntempo 128 bpm 4\nscene 0 at 0\n0:1 track1 1\n0:2 track1 2\n");
    ASSERT_EQ(off.notes.size(), 1u);
    EXPECT_EQ(off.notes[0].line, 2);
    EXPECT_EQ(off.notes[0].text.rfind("at 128 bpm a beat is 9.375 rows", 0), 0u) << off.notes[0].text;
    EXPECT_TRUE(compile_ok("tempo 150 bpm 4\nscene 0 at 0\n").notes.empty());
    EXPECT_TRUE(compile_ok("tempo 8 4\nscene 0 at 0\n").notes.empty());
}

// The default show's timeline compiles to the very bytes it always has (FNV-1a of each file,
// recorded before tempos in beats a minute, nearest rows and the new checks came in).
TEST(TimelineCompiler, DefaultShowKeepsItsBytes) {
    std::ifstream in(SHOW_TIMELINE, std::ios::binary);
    ASSERT_TRUE(in) << SHOW_TIMELINE;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const CompiledTimeline t = compile_ok(text);
    const std::uint64_t expected[] = {0x2d00f225ba69179b, 0xd598533800f8682d, 0x1b9901aef9172a6e, 0x3f77646b53c78e20,
                                      0x1396e66caa46d327, 0x387b26869920e8f8, 0x0b6bee0530d60a7f};
    for (std::size_t i = 0; i < t.tracks.size(); ++i) {
        std::uint64_t hash = 0xcbf29ce484222325;
        for (const std::uint8_t byte : encode_track_file(t.tracks[i])) hash = (hash ^ byte) * 0x100000001b3;
        EXPECT_EQ(hash, expected[i]) << track_names[i];
    }
    EXPECT_TRUE(t.notes.empty());
    // Its one value carried into a scene, left as it is so that its bytes stay: the truck's turn
    // holds the 0 of the slide before it for a bar, which is what it would be given anyway.
    EXPECT_EQ(t.warnings, (std::vector<TimelineMessage>{{174, "truck_turn has no key where scene 5 starts at 48: it "
                                                              "carries in 0, from slide_y on line 155"}}));
}

// Each scene names the tracks it reads; the same name may mean different tracks in different
// scenes, and the name is resolved by the latest scene line above it.
TEST(TimelineCompiler, ParameterNamesFollowTheLatestScene) {
    const CompiledTimeline t = compile_ok(
        "tempo 8 4\n"
        "scene 4 at 0\n"
        "0 sign_red 0.5\n"          // track1 in scene 4
        "0 figure_angle 90\n"       // track5 in scene 4
        "scene 7 at 1\n"
        "1 slide_texture 3\n"       // track2 in scene 7
        "scene 3 at 2\n"
        "2 slide_texture 4\n"       // track4 in scene 3
        "2 slide_y 0.25\n"          // track2 in scene 3
        "2 track6 -1\n");           // plain track names always work
    EXPECT_EQ(keys_of(t, 0), (std::vector<std::tuple<int, float, int>>{{0, 4.0f, 0}, {32, 7.0f, 0}, {64, 3.0f, 0}}));
    EXPECT_EQ(keys_of(t, 1), (std::vector<std::tuple<int, float, int>>{{0, 0.5f, 0}}));
    EXPECT_EQ(keys_of(t, 2), (std::vector<std::tuple<int, float, int>>{{32, 3.0f, 0}, {64, 0.25f, 0}}));
    EXPECT_EQ(keys_of(t, 4), (std::vector<std::tuple<int, float, int>>{{64, 4.0f, 0}}));
    EXPECT_EQ(keys_of(t, 5), (std::vector<std::tuple<int, float, int>>{{0, 90.0f, 0}}));
    EXPECT_EQ(keys_of(t, 6), (std::vector<std::tuple<int, float, int>>{{64, -1.0f, 0}}));
}

// Shapes by name (hold when none is given), pictures by name, and keys sorted by row whatever
// the order of the lines.
TEST(TimelineCompiler, ShapesPicturesAndOrder) {
    const CompiledTimeline t = compile_ok(
        "tempo 8 4\n"
        "scene 0 at 0\n"
        "3 slide_texture screen1   # comment after a key\n"
        "0 slide_texture vrenkbollocks linear\n"
        "2 slide_texture tile easein\n"
        "1 slide_texture 2 smooth\n"
        "4 slide_texture truck-kindasad hold\n"
        "4:1 slide_texture none\n"
        "end at 5\n");
    EXPECT_EQ(keys_of(t, 4), (std::vector<std::tuple<int, float, int>>{
                                 {0, 17.0f, 1}, {32, 2.0f, 2}, {64, 16.0f, 3}, {96, 6.0f, 0}, {128, 5.0f, 0}, {136, 0.0f, 0}}));
    EXPECT_EQ(keys_of(t, 0), (std::vector<std::tuple<int, float, int>>{{0, 0.0f, 0}, {160, 8.0f, 0}}));
}

// A repeat block replays its lines, each time one length later, scene lines included.
TEST(TimelineCompiler, RepeatReplaysItsLines) {
    const CompiledTimeline t = compile_ok(
        "tempo 8 4\n"
        "scene 1 at 0\n"
        "repeat 3 every 0:1\n"
        "  0   tile_spin 0 smooth\n"
        "  0+6 tile_spin 90\n"
        "done\n"
        "repeat 2 every 1\n"
        "  scene 2 at 1\n"
        "  1 group_turn 5\n"
        "done\n"
        "2:2 track3 7\n");
    EXPECT_EQ(keys_of(t, 1), (std::vector<std::tuple<int, float, int>>{
                                 {0, 0.0f, 2}, {6, 90.0f, 0}, {8, 0.0f, 2}, {14, 90.0f, 0}, {16, 0.0f, 2},
                                 {22, 90.0f, 0}, {32, 5.0f, 0}, {64, 5.0f, 0}}));
    EXPECT_EQ(keys_of(t, 0), (std::vector<std::tuple<int, float, int>>{{0, 1.0f, 0}, {32, 2.0f, 0}, {64, 2.0f, 0}}));
    EXPECT_EQ(keys_of(t, 3), (std::vector<std::tuple<int, float, int>>{{80, 7.0f, 0}}));
}

// Marks name rows in the order written and add no key; the tempo comes out with them.
TEST(TimelineCompiler, MarksNameRowsWithoutKeys) {
    const CompiledTimeline t = compile_ok(
        "tempo 8 4\nmark intro at 0\nscene 0 at 0\nmark drop1 at 16:2+4 # a comment\nmark late at 2\n");
    ASSERT_EQ(t.marks.size(), 3u);
    EXPECT_EQ(t.marks[0].name, "intro");
    EXPECT_EQ(t.marks[0].row, 0);
    EXPECT_EQ(t.marks[1].name, "drop1");
    EXPECT_EQ(t.marks[1].row, 16 * 32 + 2 * 8 + 4);
    EXPECT_EQ(t.marks[2].row, 64);
    EXPECT_EQ(t.tempo.sections.front().rows_per_beat, 8);
    EXPECT_EQ(t.tempo.sections.front().beats_per_bar, 4);
    EXPECT_EQ(keys_of(t, 0), (std::vector<std::tuple<int, float, int>>{{0, 0.0f, 0}}));
    for (std::size_t track = 1; track < t.tracks.size(); ++track) EXPECT_TRUE(t.tracks[track].empty());
}

// Every mistake is refused with the line it is on and what is wrong.
TEST(TimelineCompiler, RefusesMistakesWithTheirLine) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"scene 0 at 0\n", "line 1: a time needs the tempo, and there is no tempo line"},
        {"", "no tempo line"},
        {"tempo 8 4\n# nothing else\n", "no scene line"},
        {"tempo 8 4\ntempo 8 4\n", "line 2: the tempo is given twice"},
        {"tempo 0 4\n", "line 1: expected 'tempo"},
        {"tempo 8 4\nscene 0 at 0:1\n", "line 2: scene changes fall on bar lines; row 8 does not"},
        {"tempo 8 4\nscene 0 at 1+1\n", "line 2: scene changes fall on bar lines"},
        {"tempo 8 4\nscene 0 at 0\n0:4 track1 1\n", "line 3: '0:4' is not a time: the beat must be 0 to 3"},
        {"tempo 8 4\nscene 0 at 0\n0+x track1 1\n", "line 3: '0+x' is not a time"},
        {"tempo 8 4\nscene 0 at 0\n-1 track1 1\n", "line 3: '-1' is not a time"},
        {"tempo 8 4\nscene 0 at 0\n99999999999 track1 1\n", "line 3: the time '99999999999' is too late"},
        {"tempo 8 4\nscene 0 at 0\n0 sign_red 1\n", "line 3: 'sign_red' is no parameter of scene 0"},
        {"tempo 8 4\n0 slide_x 1\n", "line 2: 'slide_x' is no parameter of any scene yet: a scene line comes first"},
        {"tempo 8 4\nscene 2 at 0\n0 track7 1\n", "line 3: 'track7' is no parameter of scene 2"},
        {"tempo 8 4\nscene 0 at 0\n0 track1 bright\n",
         "line 3: 'bright' is not a number, and slide_brightness takes a number (brightness, 0 to 1)"},
        {"tempo 8 4\nscene 2 at 0\n0 track2 bright\n", "line 3: 'bright' is neither a number nor a picture's name"},
        {"tempo 8 4\nscene 0 at 0\n0 track1 nan\n", "line 3: 'nan' is not a number"},
        {"tempo 8 4\nscene 0 at 0\n0 track1 1 wobbly\n", "line 3: 'wobbly' is not a shape"},
        {"tempo 8 4\nscene 0 at 0\n0 track1 1 hold extra\n", "line 3: expected '<time> <parameter>"},
        {"tempo 8 4\nscene 0 at 0\n0:2 track1 1\n0+16 track1 2\n",
         "line 4: track1 already has a key at row 16, from track1 on line 3"},
        // The tracks are shared: the earlier key is named as it was written, in its own scene.
        {"tempo 8 4\nscene 3 at 0\n1 slide_y 1\nscene 7 at 1\n1 slide_texture screen1\n1 track2 5\n",
         "line 6: track2 already has a key at row 32, from slide_texture on line 5"},
        {"tempo 8 4\nscene 3 at 0\n0:1 slide_y 1\n0+8 track2 2\nscene 7 at 1\n",
         "line 4: track2 already has a key at row 8, from slide_y on line 3"},
        // Two scenes before, both ending a motion on the row where a third starts.
        {"tempo 8 4\nscene 3 at 0\n2 slide_y 1\nscene 1 at 1\n2 wall_turn 3\nscene 4 at 2\n2 sign_green 0\n",
         "line 5: track2 already has a key at row 64, from slide_y on line 3"},
        {"tempo 8 4\nscene 0 at 0\nscene 3 at 0\n", "line 3: scene already has a key at row 0, from scene 0 on line 2"},
        {"tempo 8 4\nscene 0 at 0\nend at 0\n", "line 3: scene already has a key at row 0, from scene 0 on line 2"},
        {"tempo 8 4\nscene x at 0\n", "line 2: 'x' is not a scene number: the scenes are 0 card and slide, 1 tile"},
        {"tempo 8 4\nscene 6 at 0\n", "line 2: there is no scene 6: the scenes are 0 card and slide, 1 tile scroll, "
                                       "2 particles, 3 slide, 4 sign, 5 craft and truck, 7 scaled slide ('end at"},
        {"tempo 8 4\nscene 8 at 0\n", "line 2: there is no scene 8"},
        {"tempo 8 4\nscene 777 at 0\n", "line 2: there is no scene 777"},
        {"tempo 128 bpm 4\nscene 0 at 0+37\n", "line 2: scene changes fall on bar lines; row 37 does not (it is 1-1)"},
        {"tempo 128 bpm 4\nscene 0 at 0:1\n", "line 2: scene changes fall on bar lines; row 9 does not"},
        {"tempo 0 bpm 4\n", "line 1: expected 'tempo <beats a minute> bpm <beats a bar>' (tempo 139.5 bpm 4: beats a "
                             "minute a number from 1 to 1200, beats a bar a whole number from 1 to 100)"},
        {"tempo 1201 bpm 4\n", "line 1: expected 'tempo <beats a minute> bpm"},
        {"tempo 128 bpm 0\n", "line 1: expected 'tempo <beats a minute> bpm"},
        {"tempo inf bpm 4\n", "line 1: expected 'tempo <beats a minute> bpm"},
        {"tempo 128 bmp 4\n", "line 1: 'bmp': did you mean 'bpm'? expected 'tempo <beats a minute> bpm"},
        {"tempo 8 4\nscene 0 at 0\n0-1 track1 1\n", "line 3: the time '0-1' is row -1, before the music starts"},
        {"tempo 8 4\nscene 0 at 0\n2+-1 track1 1\n", "line 3: '2+-1' is not a time: rows after '+' must be a whole number; rows before "
                                          "are written '2-1'"},
        // Tempo lines: one first tempo, changes at later bars, each bar once.
        {"tempo 8 4 at 4\n", "line 1: a tempo change needs the first tempo: a tempo line without 'at'"},
        {"tempo 8 4\ntempo 8 3 at 0\n", "line 2: a tempo change comes at a bar after 0"},
        {"tempo 8 4\ntempo 8 3 at 4\ntempo 6 3 at 4\n", "line 3: the tempo at bar 4 is given twice (also on line 2)"},
        {"tempo 8 4\nscene 0 at 0\ntempo 128 bpm 4\n", "line 3: the tempo is given twice (also on line 1): a change "
                                                          "says from which bar on, as in 'tempo 140 bpm 4 at 32'"},
        {"tempo 128 bpm 4 from -1 s\n", "line 1: '-1' is not a time into the music: seconds from 0 to 3600"},
        {"tempo 128 bpm 4 from 0.12\n", "line 1: expected 'tempo"},
        {"tempo 128 bpm 4 at x\n", "line 1: 'x' is not a bar"},
        {"tempo 8 4\ntempo 8 3 at 2\nscene 0 at 0\n2:3 track1 1\n", "line 4: '2:3' is not a time: the beat must be 0 to 2"},
        // A key before its scene starts would change the scene before it.
        {"tempo 8 4\nscene 3 at 0\n0 slide_y 0\nscene 4 at 6\n5 sign_red 0 linear\n",
         "line 5: the key at 5 comes before its scene: scene 4 starts at 6 (line 4), so it would change the scene "
         "drawn before"},
        // Numbers and pictures, each where its parameter takes it.
        {"tempo 8 4\nscene 3 at 0\n0 slide_texture 99\n",
         "line 3: slide_texture takes a picture, and 99 names none: the pictures are 1 to 17, or by name (screen1), "
         "or 'none' for a plain square"},
        {"tempo 8 4\nscene 3 at 0\n0 slide_texture 0\n", "line 3: slide_texture takes a picture, and 0 names none"},
        {"tempo 8 4\nscene 3 at 0\n0 slide_y none\n", "line 3: 'none' is not a number, and slide_y takes a number"},
        {"tempo 8 4\nscene 3 at 0\n0 slide_texture 2.5\n", "line 3: slide_texture takes a picture, and 2.5 names none"},
        {"tempo 8 4\nscene 3 at 0\n0 slide_y screen1\n",
         "line 3: 'screen1' is a picture, but slide_y takes a number (units, -3 to 3)"},
        {"tempo 8 4\nscene 3 at 0\n0 slide_x O\n",
         "line 3: 'O' is not a number, and slide_x takes a number (units, -4 to 4): did you mean '0'?"},
        {"tempo 8 4\nscene 3 at 0\n0 slide_texture screen1.png\n",
         "line 3: 'screen1.png' is not a picture's name: did you mean 'screen1'? pictures are named without .png"},
        {"tempo 8 4\nscene 3 at 0\n0 slide_texture scren1.png\n",
         "line 3: 'scren1.png' is not a picture's name: did you mean 'screen1'? pictures are named without .png"},
        // A keyword mistyped is not taken for a time.
        {"tempo 8 4\nscne 0 at 0\n", "line 2: 'scne' is no statement: did you mean 'scene'?"},
        {"tempo 8 4\nscene 0 at 0\nrepaet 2 every 1\n", "line 3: 'repaet' is no statement: did you mean 'repeat'?"},
        {"tempo 8 4\nscene 0 at 0\nwobble\n", "line 3: 'wobble' is neither a statement (tempo, scene, end, mark, "
                                                 "repeat, done) nor a time"},
        // Unknown names get the nearest valid one, or the list of them.
        {"tempo 8 4\nscene 0 at 0\n0 slid_x 1\n", "line 3: 'slid_x' is no parameter of scene 0 (card and slide): "
                                                     "did you mean 'slide_x'?"},
        {"tempo 8 4\nscene 0 at 0\n0 sign_red 1\n", "line 3: 'sign_red' is no parameter of scene 0 (card and slide) "
                                                       "but of scene 4: its parameters are: slide_brightness, "
                                                       "card_brightness, bar_angle, slide_texture, slide_z, slide_x, "
                                                       "track1, track2, track3, track4, track5, track6"},
        {"tempo 8 4\nscene 0 at 0\n0 slide_y 1\n", "line 3: 'slide_y' is no parameter of scene 0 (card and slide) "
                                                      "but of scene 3 and scene 7: did you mean 'slide_z'?"},
        {"tempo 8 4\nscene 2 at 0\n0 track2 1\n0 trak2 1\n", "line 4: 'trak2' is no parameter of scene 2 "
                                                              "(particles): did you mean 'track2'?"},
        {"tempo 8 4\nscene 0 at 0\n0 slide_texture title\n", "line 3: 'title' is not a picture's name: did you mean "
                                                                "'tile'?"},
        {"tempo 8 4\nscene 0 at 0\n0 slide_texture sunset\n", "line 3: 'sunset' is not a picture's name: the "
                                                                 "pictures are: empty, screen1, "
                                                                 "screen2, screen3, screen4, greetings, credits, man, "
                                                                 "star, vrenk, truck-kindasad, star2, man2, "
                                                                 "sundownleds, trucktalks, tile, vrenkbollocks"},
        {"tempo 8 4\nscene 0 0\n", "line 2: expected 'scene <number> at <time>'"},
        {"tempo 8 4\nscene 0 at 0\nend 3\n", "line 3: expected 'end at <time>'"},
        {"tempo 8 4\nscene 0 at 0\nrepeat 2 every 0:1\nrepeat 2 every 1\n", "line 4: 'repeat' inside a repeat block"},
        {"tempo 8 4\nscene 0 at 0\nrepeat 2 every 0:1\n0 track1 1\n", "the last repeat block has no 'done'"},
        {"tempo 8 4\nscene 0 at 0\ndone\n", "line 3: 'done' without a repeat"},
        {"tempo 8 4\nscene 0 at 0\nmark drop\n", "line 3: expected 'mark <name> at <time>'"},
        {"tempo 8 4\nscene 0 at 0\nmark drop at 1 2\n", "line 3: expected 'mark <name> at <time>'"},
        {"tempo 8 4\nscene 0 at 0\nmark drop at 1:7\n", "line 3: '1:7' is not a time"},
        {"tempo 8 4\nscene 0 at 0\nmark drop at 1\nmark drop at 2\n", "line 4: the mark 'drop' is given twice"},
        {"mark drop at 1\n", "line 1: a time needs the tempo, and there is no tempo line"},
        {"tempo 8 4\nscene 0 at 0\nrepeat 2 every 1\nmark drop at 0\ndone\n", "line 4: 'mark' inside a repeat block"},
        {"tempo 8 4\nscene 0 at 0\nrepeat 2 every 0\n", "line 3: a repeat needs a length above 0"},
        {"tempo 8 4\nscene 0 at 0\nrepeat 0 every 1\n", "line 3: expected 'repeat <count> every <length>'"},
        // The replayed line is named, not the "done" that replays it: the third time round, the
        // first line lands on the row where the first time's second line put its key.
        {"tempo 8 4\nscene 0 at 0\nrepeat 3 every 0+4\n0 track1 1\n0+8 track1 2\ndone\n",
         "line 4: track1 already has a key at row 8, from track1 on line 5"},
        {"tempo 8 4\nscene 0 at 0\nrepeat 2 every 1\ntempo 8 4\ndone\n", "line 4: 'tempo' inside a repeat block"},
        {"tempo 8 4\nscene 0 at 0\nrepeat 100000 every 10000\n0 track1 1\ndone\n",
         "line 5: the repeat runs past the last row a track can hold"},
        {"tempo 8 4\nscene 0 at 0\nrepeat 100000 every 0+1\n0 track1 1\n0 track2 1\n0 track3 1\n0 track4 1\n"
         "0 track5 1\n0 track6 1\n0+100000 track1 1\n0+100000 track2 1\n0+100000 track3 1\n0+100000 track4 1\n"
         "0+100000 track5 1\ndone\n",
         "line 4: more than 1000000 keys"},  // a runaway repeat stops at a million keys
        {"tempo 8 4\nscene 3 at 0\n0 slide_z 0 smooth\n100000 slide_z 1\nscene 4 at 100000\n100000 figure_angle 0\n",
         "line 4: more than 1000000 keys"},  // and so does a smooth motion ended a row a key
        {"tempo 8 4\nscene 0 at 0\nrepeat 2 every 0+2147483000\n0+1000 track1 1\ndone\n",
         "line 4: the time '0+1000' is too late for a track"},
    };
    for (const Case& c : cases) {
        CompiledTimeline t;
        TimelineMessage error;
        EXPECT_FALSE(compile_timeline(c.text, t, error)) << c.text;
        // As the author reads it: the line, then why.
        const std::string said = timeline_message_text(error);
        EXPECT_EQ(said.rfind(c.expected, 0), 0u) << "got: " << said << "\nwanted: " << c.expected << "\nin:\n" << c.text;
    }
}

// Every tool points at a line as compilers do; a message without a line names the file alone.
TEST(TimelineCompiler, MessagesPointAtTheirFileAndLine) {
    struct Case {
        TimelineMessage message;
        const char* kind;
        const char* expected;
        const char* text;  // as a sentence about the text
    };
    const Case cases[] = {
        {{12, "'tilte' is not a picture's name"}, "", "show.txt:12: 'tilte' is not a picture's name",
         "line 12: 'tilte' is not a picture's name"},
        {{3, "beats fall between rows"}, "note: ", "show.txt:3: note: beats fall between rows",
         "line 3: beats fall between rows"},
        {{0, "no tempo line before the first time"}, "", "show.txt: no tempo line before the first time",
         "no tempo line before the first time"},
        {{0, "line 3: as written"}, "warning: ", "show.txt: warning: line 3: as written", "line 3: as written"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(timeline_message_at("show.txt", c.message, c.kind), c.expected);
        EXPECT_EQ(timeline_message_text(c.message), c.text);
    }
    // The compiler's mistakes carry their line as a number.
    CompiledTimeline t;
    TimelineMessage error;
    EXPECT_FALSE(compile_timeline("tempo 8 4\nscene 3 at 0\n\n0 slide_x zero\n", t, error));
    EXPECT_EQ(error.line, 4);
    EXPECT_EQ(error.text.rfind("'zero' is not a number", 0), 0u) << error.text;
    EXPECT_FALSE(compile_timeline("scene 3 at 0\n", t, error));
    EXPECT_EQ(error.line, 1);
    EXPECT_FALSE(compile_timeline("tempo 8 4\n", t, error));
    EXPECT_EQ(error, (TimelineMessage{0, "no scene line"}));
}

// A key of one scene on the row where the next starts, beside the next scene's key on that
// track, ends the first scene's motion: on every row the first scene is drawn the track has the
// value the curve to that key gives, from the next scene's first row on the next scene's value.
// The order of the lines does not matter, and a note says it once.
TEST(TimelineCompiler, AMotionEndsWhereTheNextSceneStarts) {
    struct Case {
        const char* shape;
        std::size_t keys;  // on the shared track after the change
    };
    const Case cases[] = {{"hold", 2}, {"linear", 3}, {"ease-in", 3}, {"smooth", 33}};
    for (const Case& c : cases) {
        const std::string first_scene = std::string("scene 3 at 0\n0 slide_z -8 ") + c.shape + "\n1 slide_z 1\n";
        const std::string next_scene = "scene 4 at 1\n1 figure_angle 90\nend at 2\n";
        for (const std::string& text : {"tempo 8 4\n" + first_scene + next_scene, "tempo 8 4\n" + next_scene + first_scene}) {
            const CompiledTimeline t = compile_ok(text);
            ValueTrack compiled, meant;
            compiled.keys = t.tracks[5];
            compiled.key_count = static_cast<std::int32_t>(compiled.keys.size());
            meant.keys = {{0, -8.0f, static_cast<std::int32_t>(*interpolation_from_word(c.shape))}, {32, 1.0f, 0}};
            meant.key_count = 2;
            for (int row = 0; row < 32; ++row)
                EXPECT_FLOAT_EQ(track_value_at(&compiled, row), track_value_at(&meant, row)) << c.shape << " row " << row;
            EXPECT_EQ(track_value_at(&compiled, 32), 90.0f) << c.shape;
            EXPECT_EQ(compiled.keys.size(), c.keys) << c.shape;
            ASSERT_EQ(t.notes.size(), 1u) << c.shape;
            EXPECT_NE(t.notes[0].text.find("slide_z's key at 1 ends its motion where the next scene starts: the motion is "
                                      "kept exact up to row 31, the last row its scene is drawn"),
                      std::string::npos)
                << t.notes[0].text;
        }
    }
    // Several such keys: one note that counts the others.
    const CompiledTimeline t = compile_ok(
        "tempo 8 4\nscene 3 at 0\n0 slide_y 0 linear\n0 slide_x 0 linear\n0 slide_z 0 linear\n1 slide_y 1\n"
        "1 slide_x 1\n1 slide_z 1\nscene 7 at 1\n1 slide_texture screen1\n1 slide_z 0\n1 slide_scale 1\n");
    ASSERT_EQ(t.notes.size(), 1u);
    EXPECT_NE(t.notes[0].text.find("(and so for the 2 other such keys)"), std::string::npos) << t.notes[0].text;
    EXPECT_EQ(keys_of(t, 2), (std::vector<std::tuple<int, float, int>>{{0, 0.0f, 1}, {31, 31.0f / 32, 0}, {32, 6.0f, 0}}));
}

// A parameter of a scene with no key of its own where the scene starts plays what the shared
// track holds there: a warning on the scene's line names the value and where it comes from.
TEST(TimelineCompiler, WarnsOfValuesCarriedIntoAScene) {
    const CompiledTimeline t = compile_ok(
        "tempo 8 4\n"
        "scene 3 at 0\n"
        "0 slide_brightness 0.2\n0 slide_y 0\n0 slide_texture screen1\n0 slide_z 0\n0 slide_x 0\n"
        "scene 1 at 2\n"  // line 8
        "2 tile_texture tile\n2 wall_turn 0\n2 wall_scale 1\n2 figure_x 0\n2 figure_y 0\n"
        "end at 3\n");
    EXPECT_EQ(t.warnings, (std::vector<TimelineMessage>{
                              {8, "tile_spin has no key where scene 1 starts at 2: it carries in 0.2, from "
                                  "slide_brightness on line 3"}}));
    // Thousands of them from a repeat: the first twenty and a count.
    const CompiledTimeline many = compile_ok("tempo 8 4\nrepeat 1000 every 1\nscene 2 at 0\ndone\n");
    ASSERT_EQ(many.warnings.size(), 21u);
    EXPECT_EQ(many.warnings.back(), (TimelineMessage{0, "and 3980 more parameters with no key where their scene starts"}));
    const CompiledTimeline empty = compile_ok("tempo 8 4\nscene 2 at 0\n0 group_turn 0\n0 group_shift 0\n0 group_depth 0\n");
    EXPECT_EQ(empty.warnings, (std::vector<TimelineMessage>{{2, "craft_height has no key where scene 2 starts at 0: "
                                                                "its track has no key at all, so it is 0"}}));
    const CompiledTimeline later = compile_ok(
        "tempo 8 4\nscene 2 at 0\n0 group_turn 0\n0 group_shift 0\n0 group_depth 0\n1 craft_height 0.5\n");
    EXPECT_EQ(later.warnings, (std::vector<TimelineMessage>{{2, "craft_height has no key where scene 2 starts at 0: "
                                                                "it carries in 0.5, the value of the first key, "
                                                                "craft_height on line 6"}}));
}

// Real music: bar 0 some way into it, and the tempo changing on a bar line with bars counted on.
TEST(TimelineCompiler, TempoFromAnOffsetAndChanges) {
    struct Case {
        const char* tempo;
        const char* time;
        int row;
    };
    const Case cases[] = {
        {"tempo 128 bpm 4 from 0.12 s", "0", 2},           // 2.4 rows
        {"tempo 128 bpm 4 from 0.12 s", "1", 40},          // 2.4 + 37.5 = 39.9
        {"tempo 128 bpm 4 from 0.12 s", "1:1+2", 51},      // 2.4 + 46.875 + 2 = 51.275
        {"tempo 150 bpm 4 from 1 s", "1-20", 32},
        {"tempo 8 4\ntempo 10 3 at 2", "1", 32},
        {"tempo 8 4\ntempo 10 3 at 2", "2", 64},
        {"tempo 8 4\ntempo 10 3 at 2", "3:1", 104},        // 64 + 3 x 10 + 10
        {"tempo 10 3 at 2\ntempo 8 4", "3:1", 104},        // the order of the tempo lines does not matter
        {"tempo 128 bpm 4 from 0.12 s\ntempo 140 bpm 4 at 32", "32", 1202},   // 2.4 + 32 x 37.5
        {"tempo 128 bpm 4 from 0.12 s\ntempo 140 bpm 4 at 32", "33", 1237},   // 1202.4 + 4 x 8.571
    };
    for (const Case& c : cases) {
        const CompiledTimeline t = compile_ok(std::string(c.tempo) + "\nscene 0 at 0\n" + c.time + " track1 1\n");
        ASSERT_EQ(t.tracks[1].size(), 1u) << c.time;
        EXPECT_EQ(t.tracks[1][0].row, c.row) << c.tempo << " / " << c.time;
    }
    // A change written after the lines that use its bars still holds for them; a repeat's bars
    // run across it; scene changes fall on its bar lines.
    const CompiledTimeline t = compile_ok(
        "tempo 8 4\nscene 0 at 0\nrepeat 4 every 1\n  scene 3 at 1\ndone\ntempo 16 2 at 3\n");
    EXPECT_EQ(keys_of(t, 0), (std::vector<std::tuple<int, float, int>>{
                                 {0, 0.0f, 0}, {32, 3.0f, 0}, {64, 3.0f, 0}, {96, 3.0f, 0}, {128, 3.0f, 0}}));
    ASSERT_EQ(t.notes.size(), 0u);
    const CompiledTimeline offset = compile_ok("# music\ntempo 150 bpm 4 from 0.12 s\nscene 0 at 0\n");
    ASSERT_EQ(offset.notes.size(), 1u);
    EXPECT_EQ(offset.notes[0], (TimelineMessage{2, "bar 0 starts at row 2.4 (a row is 1/20 s): each time goes to the "
                                                   "nearest row, at most half a row (25 ms) from its beat"}));
}
