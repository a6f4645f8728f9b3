// Edits of one key in the timeline text: each result is the text with exactly the expected line
// changed, added or gone (every other byte the same) and compiles to the tracks expected; keys of
// repeat blocks, edits that would break the timeline and edits of keys gone from a text changed
// on disk are refused with their reason.
#include "tools/show_timeline/timeline_edit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "tools/show_timeline/timeline_time.h"

namespace {

// Rows at 8 a beat, 32 a bar. Scene 0 has no bar_angle key and its slide_z starts a bar late; scene
// 3 ends in a repeat block.
const std::string fixture =
    "# a show to edit\n"
    "tempo 8 4\n"
    "\n"
    "scene 0 at 0\n"
    "0        card_brightness   0        smooth     # lights up\n"  // line 5
    "2        card_brightness   1\n"
    "7:3+7    card_brightness   0\n"
    "0        slide_x           3.2      linear\n"
    "4        slide_x           0\n"  // line 9
    "0        slide_texture     screen1\n"
    "0        slide_brightness  1\n"
    "1        slide_z           0\n"  // line 12
    "\n"
    "scene 3 at 8\n"
    "8        slide_brightness  1\n"
    "8        slide_y           0\n"
    "8        slide_texture     screen2\n"
    "8        slide_z           -1.5     linear\n"
    "11:3+7   slide_z           0\n"
    "8        slide_x           0\n"
    "repeat 4 every 0:1\n"
    "  10     slide_brightness  0.5      linear\n"  // line 22
    "  10+4   slide_brightness  1\n"
    "done\n"
    "end at 12\n";

using Key = std::tuple<int, float, int>;

// A failed compile is reported with its message and the whole text, but the test goes on, because
// EXPECT does not stop it. The caller then gets whatever the compiler left in the timeline, so the
// checks that follow may fail as well; the first failure is the one to read.
CompiledTimeline compile_ok(const std::string& text) {
    CompiledTimeline timeline;
    TimelineMessage error;
    EXPECT_TRUE(compile_timeline(text, timeline, error)) << timeline_message_text(error) << "\n--- in:\n" << text;
    return timeline;
}

// Turns a time as the timeline writes it into a row under the timeline's own tempo, so the cases
// can speak in bars and beats. With 8 rows a beat and 4 beats a bar, "2:1+3" is 2*32 + 1*8 + 3 =
// 75. A time that does not parse fails the test and gives -1.
std::int32_t row_of(const CompiledTimeline& timeline, const std::string& time) {
    std::string why;
    const auto parsed = parse_timeline_time(timeline.tempo, time, why);
    EXPECT_TRUE(parsed) << why;
    return parsed ? static_cast<std::int32_t>(tempo_row(timeline.tempo, *parsed)) : -1;
}

// The text with one whole line (found once) replaced by these lines: none removes it.
std::string with_line(const std::string& text, const std::string& old_line, const std::vector<std::string>& new_lines,
                      const std::string& brk = "\n") {
    // The line is searched for together with the breaks on both sides, so a longer line that
    // merely contains the words does not match. It follows that the first line of a text, or a
    // last line without a break, cannot be found this way.
    const std::string whole = brk + old_line + brk;
    const std::size_t at = text.find(whole);
    EXPECT_NE(at, std::string::npos) << old_line;
    // When the first search finds nothing, at + 1 wraps round to 0 and this search finds nothing
    // either, so a missing line is reported as missing and not as a duplicate.
    EXPECT_EQ(text.find(whole, at + 1), std::string::npos) << old_line << " is in the text twice";
    if (at == std::string::npos) return text;
    // The match took in the break before the line and the one after it. One break is put back here
    // and one after each new line, so an empty list leaves exactly one break between the
    // neighbours and the line is gone without a blank in its place.
    std::string by = brk;
    for (const std::string& line : new_lines) by += line + brk;
    return text.substr(0, at) + by + text.substr(at + whole.size());
}

// Keyframes become tuples so that whole tracks can be compared, sorted and printed by the test
// library. The row comes first, which makes a plain sort put keys in row order. Values are
// compared exactly, without a tolerance.
std::vector<Key> keys_of(const std::vector<Keyframe>& keys) {
    std::vector<Key> out;
    for (const Keyframe& k : keys) out.emplace_back(k.row, k.value, k.type);
    return out;
}

// Sets only the kind and the key; the fields a given kind needs (value, target row, shape) are for
// the caller to fill in, and the rest keep their defaults.
TimelineEdit edit_of(TimelineEditKind kind, const TimelineKeyRef& key) {
    TimelineEdit edit;
    edit.kind = kind;
    edit.key = key;
    return edit;
}

// Splits at '\n' only, so a '\r' stays at the end of its line. A text that ends in a break gives a
// last empty entry ("a\nb\n" gives "a", "b", ""), which means a lost or extra final break shows up
// when two lists are compared.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        // For the last line find gives npos, which min brings down to the text's size; start then
        // becomes size + 1 and the loop ends.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace

// Each case is run against the same unchanged fixture, so cases do not build on each other. The
// expected text is made by with_line and the expected tracks by altering the keys compiled before
// the edit, which keeps both expectations independent of the editing code.
TEST(TimelineEdit, ChangesOnlyTheKeysLineAndCompilesToTheTracksMeant) {
    const CompiledTimeline before = compile_ok(fixture);
    struct Case {
        const char* what;
        TimelineEditKind kind;
        // Index into track_names. The cases use 2 for card_brightness, 3 for bar_angle, 4 for
        // slide_texture, 5 for slide_z and 6 for slide_x; a change in the order of the tracks
        // breaks these numbers.
        std::size_t track;
        const char* at;
        // A picture is given by its number too: 9 is written into the text as screen4 and compiles
        // back to 9.
        float value;            // set_value, add
        const char* to;         // move
        Interpolation shape;    // add, set_shape
        const char* old_line;   // the key's line, or the line a new key follows
        std::vector<std::string> new_lines;
        // Counted from 1 in the edited text, so a line added above the key moves it; 0 for a
        // removal, which leaves no line to point at.
        int line;                  // the key's line in the result
        // A changed or moved key counts as one lost and one gained, even when both are on the same
        // row; an added key loses none and a removed key gains none.
        std::optional<int> gone;   // the row whose key the track loses
        std::optional<Key> added;  // the key it gains
    };
    using K = TimelineEditKind;
    using I = Interpolation;
    // The numbers in a key are row, value and shape, where the shape is 0 for hold, 1 linear, 2
    // smooth and 3 ease-in. Some values differ from what was asked, since the text is what counts:
    // 0.4537 is written as 0.454 and the compiled key must hold 0.454. Times are respelled as
    // well: 2:3+6 is row 64 + 24 + 6 = 94, two rows short of bar 3 at 96, and is written as 3-2.
    const Case cases[] = {
        {"set a value", K::set_value, 6, "0", 2.5f, "", I::Hold, "0        slide_x           3.2      linear",
         {"0        slide_x           2.5      linear"}, 8, 0, Key{0, 2.5f, 1}},
        {"a value as precise as its parameter needs", K::set_value, 2, "2", 0.4537f, "", I::Hold,
         "2        card_brightness   1", {"2        card_brightness   0.454"}, 6, 64, Key{64, 0.454f, 0}},
        {"a longer value keeps the next word's column", K::set_value, 5, "8", -1.25f, "", I::Hold,
         "8        slide_z           -1.5     linear", {"8        slide_z           -1.25    linear"}, 18, 256,
         Key{256, -1.25f, 1}},
        {"a picture by its name", K::set_value, 4, "8", 9, "", I::Hold, "8        slide_texture     screen2",
         {"8        slide_texture     screen4"}, 17, 256, Key{256, 9, 0}},
        {"move to a bar", K::move, 2, "2", 0, "3", I::Hold, "2        card_brightness   1",
         {"3        card_brightness   1"}, 6, 64, Key{96, 1, 0}},
        {"move to a beat", K::move, 2, "2", 0, "2:1", I::Hold, "2        card_brightness   1",
         {"2:1      card_brightness   1"}, 6, 64, Key{72, 1, 0}},
        {"move to rows after a beat", K::move, 2, "2", 0, "2:1+3", I::Hold, "2        card_brightness   1",
         {"2:1+3    card_brightness   1"}, 6, 64, Key{75, 1, 0}},
        {"move to rows before a bar", K::move, 2, "2", 0, "2:3+6", I::Hold, "2        card_brightness   1",
         {"3-2      card_brightness   1"}, 6, 64, Key{94, 1, 0}},
        {"a shorter time keeps the next word's column", K::move, 2, "7:3+7", 0, "7", I::Hold,
         "7:3+7    card_brightness   0", {"7        card_brightness   0"}, 7, 255, Key{224, 0, 0}},
        {"add between keys", K::add, 2, "5", 0.5f, "", I::Linear, "2        card_brightness   1",
         {"2        card_brightness   1", "5        card_brightness   0.5      linear"}, 7, std::nullopt,
         Key{160, 0.5f, 1}},
        {"add after the keys", K::add, 6, "6", -1, "", I::SmoothStep, "4        slide_x           0",
         {"4        slide_x           0", "6        slide_x           -1       smooth"}, 10, std::nullopt,
         Key{192, -1, 2}},
        {"add in the later scene", K::add, 5, "10", -0.75f, "", I::Hold, "8        slide_z           -1.5     linear",
         {"8        slide_z           -1.5     linear", "10       slide_z           -0.75"}, 19, std::nullopt,
         Key{320, -0.75f, 0}},
        {"add a parameter with no key in its scene yet", K::add, 3, "1", 45, "", I::EaseIn,
         "1        slide_z           0",
         {"1        slide_z           0", "1        bar_angle         45       ease-in"}, 13, std::nullopt,
         Key{32, 45, 3}},
        {"add before the earliest key", K::add, 5, "0", -1, "", I::Hold, "1        slide_z           0",
         {"0        slide_z           -1", "1        slide_z           0"}, 12, std::nullopt, Key{0, -1, 0}},
        {"remove", K::remove, 6, "4", 0, "", I::Hold, "4        slide_x           0", {}, 0, 128, std::nullopt},
        {"change a shape; the comment keeps its column", K::set_shape, 2, "0", 0, "", I::EaseIn,
         "0        card_brightness   0        smooth     # lights up",
         {"0        card_brightness   0        ease-in    # lights up"}, 5, 0, Key{0, 0, 3}},
        {"a shape where there was none, in the column of the others", K::set_shape, 6, "4", 0, "", I::Linear,
         "4        slide_x           0", {"4        slide_x           0        linear"}, 9, 128, Key{128, 0, 1}},
        {"hold is written as no word", K::set_shape, 6, "0", 0, "", I::Hold,
         "0        slide_x           3.2      linear", {"0        slide_x           3.2"}, 8, 0, Key{0, 3.2f, 0}},
        {"hold before a comment leaves the comment where it is", K::set_shape, 2, "0", 0, "", I::Hold,
         "0        card_brightness   0        smooth     # lights up",
         {"0        card_brightness   0                   # lights up"}, 5, 0, Key{0, 0, 0}},
    };
    // The ASSERT inside the loop leaves the whole test, so one refused edit keeps the later cases
    // from running; the trace names the case that failed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The key is named by its track and row in the timeline compiled before the edit. For an
        // add there is no key at that row yet, and the reference says where the new one goes.
        TimelineEdit edit = edit_of(c.kind, timeline_key_ref(before, c.track, row_of(before, c.at)));
        edit.value = c.value;
        // Only a move has a time in this column; for the other kinds it is an empty string, which
        // row_of would report as a failure.
        edit.to_row = c.kind == K::move ? row_of(before, c.to) : 0;
        edit.shape = c.shape;
        const TimelineEditResult result = edit_timeline(fixture, edit);
        ASSERT_TRUE(result.done) << result.refusal;
        // Comparing the whole text, not just the edited line, is what shows that comments, blank
        // lines and spacing elsewhere are untouched.
        EXPECT_EQ(result.text, with_line(fixture, c.old_line, c.new_lines));
        EXPECT_EQ(result.line, c.line);

        const CompiledTimeline after = compile_ok(result.text);
        // All tracks are compared, not only the edited one, so an edit that disturbs another
        // parameter's keys is caught too.
        for (std::size_t track = 0; track < track_names.size(); ++track) {
            std::vector<Key> expected = keys_of(before.tracks[track]);
            if (track == c.track) {
                // The lost key goes before the gained one comes in; in the other order, setting a
                // value would erase the new key as well, since both have the same row.
                if (c.gone) std::erase_if(expected, [&](const Key& k) { return std::get<0>(k) == *c.gone; });
                if (c.added) expected.push_back(*c.added);
                // The gained key was put at the end. For the move from bar 2 to bar 3, the key at
                // row 64 is dropped, {96, 1, 0} is appended, and sorting puts it back between rows
                // 0 and 255.
                std::sort(expected.begin(), expected.end());
            }
            EXPECT_EQ(keys_of(after.tracks[track]), expected) << track_names[track];
        }
    }
}

// Covers refusals on two levels: those found from the key and its scene, and those where the
// edited text would not compile. In both the result must carry no text, so a caller cannot save
// half an edit by mistake.
TEST(TimelineEdit, RefusesWithTheReason) {
    const CompiledTimeline before = compile_ok(fixture);
    // A looked-up reference takes the scene that is drawn at its row, so it cannot point outside
    // it. This one is taken at row 0, which makes it scene 0's, and its row is then set to bar 9,
    // row 288, past the start of scene 3 at row 256.
    TimelineKeyRef past_scene0 = timeline_key_ref(before, 6, 0);
    past_scene0.row = row_of(before, "9");
    struct Case {
        const char* what;
        TimelineEditKind kind;
        TimelineKeyRef key;
        float value;
        std::int32_t to_row;
        // Every entry must occur somewhere in the refusal, in any order; the words around them are
        // free to change.
        std::vector<std::string> reason;  // words the refusal must hold
    };
    using K = TimelineEditKind;
    const Case cases[] = {
        {"a key a repeat block makes with others", K::set_value, timeline_key_ref(before, 1, row_of(before, "10")), 0.2f,
         0, {"line 22", "repeat block makes 4 keys", "edit that line in the text"}},
        {"the repeat's later keys too", K::move, timeline_key_ref(before, 1, row_of(before, "10:2+4")), 0,
         row_of(before, "11"), {"line 23"}},
        {"a move out of its scene", K::move, timeline_key_ref(before, 6, row_of(before, "4")), 0, row_of(before, "9"),
         {"stays in its scene, scene 0 at 0: from 0 to 8, and 9 is not"}},
        {"a move onto another key", K::move, timeline_key_ref(before, 2, row_of(before, "2")), 0, 0,
         {"would not compile", "already has a key at row 0"}},
        {"a key where there is one", K::add, timeline_key_ref(before, 6, row_of(before, "4")), 1, 0,
         {"slide_x already has a key at 4, on line 9"}},
        {"a key after its scene", K::add, past_scene0, 1, 0, {"scene 0 at 0 goes from 0 to 8, and 9 is not"}},
        {"a track the scene does not read", K::add, timeline_key_ref(before, 3, row_of(before, "9")), 1, 0,
         {"scene 3 at 8 does not read track3"}},
        {"a number for a picture", K::set_value, timeline_key_ref(before, 4, row_of(before, "8")), 0.5f, 0,
         {"would not compile", "slide_texture takes a picture"}},
        {"no number", K::set_value, timeline_key_ref(before, 6, 0), std::nanf(""), 0, {"finite"}},
        {"no key there", K::remove, timeline_key_ref(before, 6, 1), 0, 0, {"scene 0 at 0 has no key of slide_x at 0+1"}},
        {"the scene track", K::remove, timeline_key_ref(before, 0, 0), 0, 0, {"scene lines are edited in the text"}},
        {"after the end", K::add, timeline_key_ref(before, 6, row_of(before, "13")), 1, 0, {"no scene is drawn at 13"}},
    };
    // Nothing here asserts, so every case runs even when an earlier one fails. The shape is left
    // at its default, as no refusal expected here depends on it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TimelineEdit edit = edit_of(c.kind, c.key);
        edit.value = c.value;
        edit.to_row = c.to_row;
        const TimelineEditResult result = edit_timeline(fixture, edit);
        EXPECT_FALSE(result.done);
        EXPECT_TRUE(result.text.empty());
        for (const std::string& words : c.reason) EXPECT_NE(result.refusal.find(words), std::string::npos) << result.refusal;
    }
}

// The file changed on disk after the panel read it: the edit made against the old text goes to
// the new one while its key is there, wherever its line went, and is refused when it is not.
TEST(TimelineEdit, AnEditOfAnOlderTextAppliesToTheNewOneOrSaysWhyNot) {
    // The edit is built once from this older timeline and then applied to several changed texts,
    // as if each had been found on disk. The line stored in the key is only where it used to be.
    const CompiledTimeline old_timeline = compile_ok(fixture);
    TimelineEdit edit = edit_of(TimelineEditKind::set_value, timeline_key_ref(old_timeline, 6, row_of(old_timeline, "4")));
    edit.value = 1.5f;
    ASSERT_EQ(edit.key.line, 9);

    const std::string lines_added =
        with_line(fixture, "scene 0 at 0", {"scene 0 at 0", "# the hand", "0        bar_angle         0"});
    TimelineEditResult result = edit_timeline(lines_added, edit);
    ASSERT_TRUE(result.done) << result.refusal;
    EXPECT_EQ(result.text, with_line(lines_added, "4        slide_x           0", {"4        slide_x           1.5"}));
    EXPECT_EQ(result.line, 11);

    // Another value on disk does not make it another key: track, scene and row still match, so -2
    // is overwritten and the result is the same as editing the fixture itself.
    const std::string value_changed = with_line(fixture, "4        slide_x           0", {"4        slide_x           -2"});
    result = edit_timeline(value_changed, edit);
    ASSERT_TRUE(result.done) << result.refusal;
    EXPECT_EQ(result.text, with_line(fixture, "4        slide_x           0", {"4        slide_x           1.5"}));

    // Belongs to scene 3, so that renaming that scene on disk takes away the scene the reference
    // names while a line for slide_z at bar 8 is still there.
    TimelineEdit later_scene = edit_of(TimelineEditKind::remove, timeline_key_ref(old_timeline, 5, row_of(old_timeline, "8")));
    struct Case {
        const char* what;
        // A reference, so the edits above must outlive the cases; they do, being locals of the
        // same test.
        const TimelineEdit& edit;
        std::string text_on_disk;
        std::string reason;
    };
    // A key moved by the author from bar 4 to bar 5 is not followed: it is the row that identifies
    // a key, so a moved key is reported like a removed one. A text that does not compile is
    // refused before the key can be looked for, with the compiler's line in the message.
    const Case cases[] = {
        {"the key moved", edit, with_line(fixture, "4        slide_x           0", {"5        slide_x           0"}),
         "scene 0 at 0 has no key of slide_x at 4 any more (it was on line 9): the timeline has changed"},
        {"the key removed", edit, with_line(fixture, "4        slide_x           0", {}), "any more (it was on line 9)"},
        {"its scene changed", later_scene, with_line(fixture, "scene 3 at 8", {"scene 7 at 8"}),
         "scene 3 no longer starts at 8: the timeline has changed"},
        {"the text broken", edit, with_line(fixture, "4        slide_x           0", {"4        slide_x"}),
         "the timeline does not compile (line 9: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        result = edit_timeline(c.text_on_disk, c.edit);
        EXPECT_FALSE(result.done);
        EXPECT_NE(result.refusal.find(c.reason), std::string::npos) << result.refusal;
    }
}

// A text with Windows line breaks gets them on a new line too; a last line without a break stays so.
TEST(TimelineEdit, KeepsTheTextsLineBreaks) {
    // The fixture holds no '\r', so each '\n' becomes exactly one Windows break and none is
    // doubled.
    std::string crlf;
    for (const char c : fixture) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const CompiledTimeline timeline = compile_ok(crlf);
    // No shape is set, and the expected line ends after the value: the default shape is written as
    // no word.
    TimelineEdit add = edit_of(TimelineEditKind::add, timeline_key_ref(timeline, 2, row_of(timeline, "5")));
    add.value = 0.5f;
    TimelineEditResult result = edit_timeline(crlf, add);
    ASSERT_TRUE(result.done) << result.refusal;
    // The Windows break has to be passed on to with_line as well, or the searched line would not
    // match and the expected new line would get a bare '\n'.
    EXPECT_EQ(result.text, with_line(crlf, "2        card_brightness   1",
                                     {"2        card_brightness   1", "5        card_brightness   0.5"}, "\r\n"));

    // Written with single spaces and no final break. Row 32 is bar 1, so the added key must read
    // "1 slide_x 2", spaced like the line above it, with a break put before it and none after.
    const std::string unended = "tempo 8 4\nscene 0 at 0\n0 slide_x 1";
    const CompiledTimeline short_timeline = compile_ok(unended);
    add = edit_of(TimelineEditKind::add, timeline_key_ref(short_timeline, 6, 32));
    add.value = 2;
    result = edit_timeline(unended, add);
    ASSERT_TRUE(result.done) << result.refusal;
    EXPECT_EQ(result.text, unended + "\n1 slide_x 2");
    // Removing the last line must take the break before it, since there is none after it;
    // otherwise the text would end in a break it did not have.
    result = edit_timeline(unended, edit_of(TimelineEditKind::remove, timeline_key_ref(short_timeline, 6, 0)));
    ASSERT_TRUE(result.done) << result.refusal;
    EXPECT_EQ(result.text, "tempo 8 4\nscene 0 at 0");
}

// Every key of the default show: a key written once can be set to its own value and shape without
// changing what plays, and removed taking exactly its line; a key of a repeat block is refused.
TEST(TimelineEdit, EveryKeyOfTheDefaultShow) {
    // Opened as binary so that line breaks arrive as they are in the file, because the comparisons
    // below are byte for byte. The path is a macro that the build has to define.
    std::ifstream file(SHOW_TIMELINE, std::ios::binary);
    // The extra parentheses round the first iterator are needed: without them the line would
    // declare a function instead of a string.
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const CompiledTimeline timeline = compile_ok(text);
    const std::vector<std::string> lines = lines_of(text);
    int edited = 0;
    for (const TimelineKeySource& key : timeline.key_sources) {
        // Scene lines are refused by the editor, as the refusal test checks, so they are left out
        // here.
        if (key.track == static_cast<std::size_t>(scene_track_index)) continue;
        SCOPED_TRACE("line " + std::to_string(key.line) + ": " + lines[static_cast<std::size_t>(key.line - 1)]);
        // A key only knows the row its scene starts at. The scene's own number comes from the
        // scene track, track 0, whose key on that row holds the value to look up.
        const SceneInfo* scene = nullptr;
        for (const TimelineKeySource& s : timeline.key_sources)
            if (s.track == 0 && s.row == key.scene_row) scene = find_scene_info(s.value);
        ASSERT_NE(scene, nullptr);
        // Built by hand and not with timeline_key_ref, which takes only a track and a row: where
        // two scenes meet, both may have a key of this track on the same row, and the lookup would
        // name the later scene's for both.
        const TimelineKeyRef ref{static_cast<int>(scene->value), key.scene_row, key.track, key.row, key.line};
        TimelineEdit same = edit_of(TimelineEditKind::set_value, ref);
        same.value = key.value;
        const TimelineEditResult set = edit_timeline(text, same);
        if (key.repeated) {
            // One source line stands for several keys here, so even setting a key to the value it
            // already has is refused, and the message must name that line.
            EXPECT_FALSE(set.done);
            EXPECT_NE(set.refusal.find("comes from line " + std::to_string(key.line) + ", which a repeat block makes"),
                      std::string::npos)
                << set.refusal;
            continue;
        }
        ++edited;
        ASSERT_TRUE(set.done) << set.refusal;
        // The value may be spelled differently after the edit, so it is the compiled keys that
        // must be equal, exactly and on every track.
        const CompiledTimeline again = compile_ok(set.text);
        for (std::size_t track = 0; track < track_names.size(); ++track)
            EXPECT_EQ(keys_of(again.tracks[track]), keys_of(timeline.tracks[track])) << track_names[track];
        std::vector<std::string> set_lines = lines_of(set.text);
        // Checked before the index below is used: with a different number of lines, the line put
        // back could be the wrong one or lie outside the list.
        ASSERT_EQ(set_lines.size(), lines.size());
        // The edited line may be spelled anew, so it is replaced by the old one before comparing;
        // what remains shows that no other line changed.
        set_lines[static_cast<std::size_t>(key.line - 1)] = lines[static_cast<std::size_t>(key.line - 1)];
        EXPECT_EQ(set_lines, lines);

        same.kind = TimelineEditKind::set_shape;
        same.shape = static_cast<Interpolation>(key.type);
        // Stricter than for the value: writing the same shape must give back the very same bytes.
        // A refusal would fail here too, since it carries no text.
        EXPECT_EQ(edit_timeline(text, same).text, text);

        // Compared as text only. Taking out a key changes what plays, so there are no old tracks
        // to compare with.
        const TimelineEditResult removed = edit_timeline(text, edit_of(TimelineEditKind::remove, ref));
        ASSERT_TRUE(removed.done) << removed.refusal;
        std::vector<std::string> without = lines;
        // Lines count from 1, hence the - 1 for the position in the list.
        without.erase(without.begin() + key.line - 1);
        EXPECT_EQ(lines_of(removed.text), without);
    }
    // Without this the test would pass with nothing checked, for example if the show's keys all
    // came from repeat blocks or none were compiled.
    EXPECT_GT(edited, 0);
}

// On the row where a scene starts, the key of the scene before (which ends its motion there) and
// the new scene's key are told apart by their scene.
TEST(TimelineEdit, TwoScenesKeysOnTheRowWhereTheLaterStarts) {
    const std::string text = "tempo 8 4\nscene 0 at 0\n0 slide_x 0 linear\n1 slide_x 2\nscene 3 at 1\n1 slide_x 5\n";
    const CompiledTimeline timeline = compile_ok(text);
    // Looking up by track and row gives the scene that starts on that row, not the one that ends
    // there.
    const TimelineKeyRef later = timeline_key_ref(timeline, 6, 32);
    EXPECT_EQ(later.scene, 3);
    EXPECT_EQ(later.line, 6);
    TimelineEdit edit = edit_of(TimelineEditKind::set_value, TimelineKeyRef{0, 0, 6, 32, 4});
    // Scene 0 now moves in a straight line from 0 at row 0 towards 4 at row 32. Row 32 already
    // belongs to scene 3, so the compiled track stops the motion at row 31 with 4 * 31 / 32 =
    // 3.875 and has 5 on the next row.
    edit.value = 4;
    TimelineEditResult result = edit_timeline(text, edit);
    ASSERT_TRUE(result.done) << result.refusal;
    EXPECT_EQ(result.text, "tempo 8 4\nscene 0 at 0\n0 slide_x 0 linear\n1 slide_x 4\nscene 3 at 1\n1 slide_x 5\n");
    // The motion of scene 0 now runs to 4, kept exact to its last row; scene 3 starts at 5 as before.
    EXPECT_EQ(keys_of(compile_ok(result.text).tracks[6]), (std::vector<Key>{{0, 0, 1}, {31, 3.875f, 0}, {32, 5, 0}}));

    edit = edit_of(TimelineEditKind::set_value, later);
    edit.value = 6;
    result = edit_timeline(text, edit);
    ASSERT_TRUE(result.done) << result.refusal;
    EXPECT_EQ(result.text, "tempo 8 4\nscene 0 at 0\n0 slide_x 0 linear\n1 slide_x 2\nscene 3 at 1\n1 slide_x 6\n");
}

// The tempo lines retyped as the detection writes them: in place, each keeping its indent and its
// comment's column, added after the last tempo line, removed when there are fewer, put before the
// first statement of a text without any; every other byte stays.
TEST(TimelineEdit, TempoLinesAreRetypedInPlace) {
    // The end at bar 40 leaves room for the tempo changes at bars 8, 16 and 32 in the cases.
    const std::string body = "scene 0 at 0\n0 card_brightness 0\n8 card_brightness 1\nend at 40\n";
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> lines;
        std::string expected;
        int line = 1;  // of the first tempo line in the result
    };
    const Case cases[] = {
        {"the first tempo and a change replaced, comments kept in their column",
         "# my show\ntempo 128 bpm 4 from 0.12 s   # from the score\n" + body + "  tempo 140 bpm 4 at 32   # faster\n",
         {"tempo 135 bpm 4 from 0.034 s", "tempo 150 bpm 4 at 16"},
         "# my show\ntempo 135 bpm 4 from 0.034 s  # from the score\n" + body + "  tempo 150 bpm 4 at 16   # faster\n", 2},
        {"a change added after the last tempo line",
         "tempo 128 bpm 4\n" + body, {"tempo 127.98 bpm 4 from 1.2 s", "tempo 140 bpm 3 at 8"},
         "tempo 127.98 bpm 4 from 1.2 s\ntempo 140 bpm 3 at 8\n" + body},
        {"a change no longer found is removed",
         "tempo 128 bpm 4\ntempo 140 bpm 4 at 32\n" + body, {"tempo 128 bpm 4 from 0 s"},
         "tempo 128 bpm 4 from 0 s\n" + body},
        {"a text without tempo lines gets them under its header comment",
         "# header\n\n" + body, {"tempo 120 bpm 4 from 0.5 s"}, "# header\n\ntempo 120 bpm 4 from 0.5 s\n" + body, 3},
        {"a change before the first tempo line removed", "tempo 140 bpm 4 at 32\n" + body + "tempo 128 bpm 4\n",
         {"tempo 128 bpm 4 from 0 s"}, body + "tempo 128 bpm 4 from 0 s\n", 5},
        {"the rows-a-beat form retyped, line breaks of Windows kept",
         "tempo 8 4\r\nscene 0 at 0\r\n0 card_brightness 0\r\n", {"tempo 150 bpm 4 from 0.02 s", "tempo 160 bpm 4 at 4"},
         "tempo 150 bpm 4 from 0.02 s\r\ntempo 160 bpm 4 at 4\r\nscene 0 at 0\r\n0 card_brightness 0\r\n"},
        {"an empty timeline, which does not compile yet, gets them", "", {"tempo 150 bpm 4 from 0 s"}, "tempo 150 bpm 4 from 0 s\n"},
        {"lines already as wanted stay byte for byte", "tempo 135 bpm 4 from 0.034 s\t# tab\n" + body,
         {"tempo 135 bpm 4 from 0.034 s"}, "tempo 135 bpm 4 from 0.034 s\t# tab\n" + body},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TimelineEditResult result = edit_timeline_tempo(c.text, c.lines);
        ASSERT_TRUE(result.done) << result.refusal;
        EXPECT_EQ(result.text, c.expected);
        EXPECT_EQ(result.line, c.line);
        // The empty text is the exception: with only a tempo line in it the result still has no
        // scene and does not compile, yet the edit must be done.
        if (!c.text.empty()) compile_ok(result.text);
    }
}

TEST(TimelineEdit, TempoLinesThatBreakTheTimelineAreRefused) {
    // A key on beat 3 has no place in a bar of three beats.
    const std::string text = "tempo 128 bpm 4\nscene 0 at 0\n0:3 card_brightness 0\n";
    const TimelineEditResult result = edit_timeline_tempo(text, {"tempo 96 bpm 3 from 0 s"});
    EXPECT_FALSE(result.done);
    EXPECT_NE(result.refusal.find("would not compile: line 3:"), std::string::npos) << result.refusal;
    EXPECT_FALSE(edit_timeline_tempo(text, {}).done);
    EXPECT_FALSE(edit_timeline_tempo(text, {"tempo fast"}).done);
    // An empty text may be edited without compiling afterwards, but the tempo line itself must
    // still be readable.
    EXPECT_FALSE(edit_timeline_tempo("", {"tempo fast"}).done);
}

// Bar 0 nudged and a tempo set (as the rehearsal's ruler and tap tempo do): only the one tempo
// line changes, and only its word; the keys written in bars go with bar 0; edit_timeline takes
// them as edits too, so that the editor undoes them like any other.
TEST(TimelineEdit, BarZeroAndATemposBeatsAMinuteAreSetInTheirLine) {
    // Keys stand at bars 0 and 2, so a moved bar 0 or another tempo shifts their rows without any
    // change to their lines.
    const std::string body = "scene 0 at 0\n0 card_brightness 0\n2 card_brightness 1\nend at 8\n";
    struct Case {
        const char* what;
        std::string text;
        TimelineEdit edit;
        std::string expected;
    };
    // Rounding happens when the line is written, not here: 0.2614 s goes in and 0.261 is expected
    // in the text.
    const auto bar_zero = [](double seconds) {
        TimelineEdit e;
        e.kind = TimelineEditKind::set_bar_zero;
        e.seconds = seconds;
        return e;
    };
    // The bar says which tempo line is meant: 0 for the first tempo, otherwise the bar at which a
    // change starts.
    const auto bpm = [](std::int64_t bar, double beats) {
        TimelineEdit e;
        e.kind = TimelineEditKind::set_bpm;
        e.bar = bar;
        e.bpm = beats;
        return e;
    };
    // When the new word is longer than the spaces before a comment can absorb, one space is still
    // kept and the comment moves: "96.5" is two characters longer than "90" with two spaces to
    // spare, so the comment ends up one column to the right.
    const Case cases[] = {
        {"from set to the millisecond, the comment in its column",
         "tempo 135 bpm 4 from 0.25 s   # by ear\n" + body, bar_zero(0.2614), "tempo 135 bpm 4 from 0.261 s  # by ear\n" + body},
        {"from added to a first tempo without one, the change kept",
         "tempo 135 bpm 4\n" + body + "tempo 90 bpm 3 at 4\n", bar_zero(0.01),
         "tempo 135 bpm 4 from 0.01 s\n" + body + "tempo 90 bpm 3 at 4\n"},
        {"rows a beat keep their form", "tempo 8 4\n" + body, bar_zero(1), "tempo 8 4 from 1 s\n" + body},
        {"back to 0", "tempo 120 bpm 4 from 0.001 s\n" + body, bar_zero(0), "tempo 120 bpm 4 from 0 s\n" + body},
        {"no tempo lines: the assumed tempo's", "# mine\n" + body, bar_zero(0.5), "# mine\ntempo 8 4 from 0.5 s\n" + body},
        {"the first tempo's beats a minute", "tempo 135 bpm 4 from 0.25 s\n" + body, bpm(0, 127.9841),
         "tempo 127.984 bpm 4 from 0.25 s\n" + body},
        {"a change's beats a minute, the first line kept",
         "tempo 135 bpm 4 from 0.25 s\n" + body + "  tempo 90 bpm 3 at 4  # slow\n", bpm(4, 96.5),
         "tempo 135 bpm 4 from 0.25 s\n" + body + "  tempo 96.5 bpm 3 at 4 # slow\n"},
        {"rows a beat become beats a minute", "tempo 8 4 from 0.1 s\n" + body, bpm(0, 140),
         "tempo 140 bpm 4 from 0.1 s\n" + body},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TimelineEditResult result = edit_timeline(c.text, c.edit);
        ASSERT_TRUE(result.done) << result.refusal;
        EXPECT_EQ(result.text, c.expected);
    }
    // The keys follow bar 0: card_brightness's key at bar 2 is where bar 2 now falls.
    const TimelineEditResult moved = edit_timeline_bar_zero("tempo 120 bpm 4 from 0 s\n" + body, 0.5);
    // Stops here because the text of a refused edit is empty and the rows below would say nothing.
    ASSERT_TRUE(moved.done);
    CompiledTimeline timeline;
    TimelineMessage error;
    ASSERT_TRUE(compile_timeline(moved.text, timeline, error));
    // 120 bpm: a bar is 2 s, 40 rows; bar 0 at 0.5 s is row 10, bar 2 row 90.
    const std::vector<Keyframe>& brightness = timeline.tracks[2];  // card_brightness
    // The size must be certain before the two keys are indexed.
    ASSERT_EQ(brightness.size(), 2u);
    EXPECT_EQ(brightness[0].row, 10);
    EXPECT_EQ(brightness[1].row, 90);
    // Refused: beyond the music's range, a tempo out of range, a bar with no change, a line this
    // edit cannot read.
    EXPECT_FALSE(edit_timeline_bar_zero(body, -0.001).done);
    // Not a number is neither below nor above a limit, so a plain range comparison could let it
    // through; it has a check of its own here.
    EXPECT_FALSE(edit_timeline_bar_zero(body, std::nan("")).done);
    EXPECT_FALSE(edit_timeline_bpm(body, 0, 0.5).done);
    // This text has a first tempo but no change at bar 4, and the edit does not add one.
    EXPECT_FALSE(edit_timeline_bpm("tempo 120 bpm 4\n" + body, 4, 100).done);
    EXPECT_FALSE(edit_timeline_bpm("tempo 120 bpm 4\nscene 0 at 0\n0 card_brightness 0\n0:3 card_brightness 1\n", 0, 0).done);
    // The line being set is the readable first one; the bare "tempo" at the end is enough to have
    // the whole edit refused.
    EXPECT_FALSE(edit_timeline_bar_zero("tempo 120 bpm 4 from 0 s\n" + body + "tempo\n", 1).done);
}
