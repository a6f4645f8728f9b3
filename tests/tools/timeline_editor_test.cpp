// The panel's edits of a timeline file on disk: each writes the file through a rename and leaves
// nothing beside it; undo gives back the very bytes while the file is as the edit left it, and
// undoes by the inverse edit, keeping the author's other change, when it is not; an edit or undo
// whose key is gone, or that a repeat's line makes, is refused with the reason and changes nothing.
#include "tools/rehearse/timeline_editor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

const std::string fixture =
    "tempo 8 4\n"
    "scene 3 at 0\n"
    "0    slide_brightness  0.2   linear\n"
    "2    slide_brightness  0.8\n"
    "0    slide_texture     none\n"
    "0    slide_y           0\n"
    "0    slide_z           0\n"
    "0    slide_x           0\n"
    "repeat 2 every 1\n"
    "  1  slide_y           1\n"  // line 10
    "done\n"
    "end at 8\n";

// Scene 3 from row 0; track1 is slide_brightness, track6 slide_x.
TimelineKeyRef key(std::size_t track, std::int32_t row) { return {3, 0, track, row, 0}; }

std::vector<Keyframe> track_of(const std::string& text, std::size_t track) {
    CompiledTimeline timeline;
    TimelineMessage error;
    EXPECT_TRUE(compile_timeline(text, timeline, error)) << timeline_message_text(error) << "\n" << text;
    return timeline.tracks[track];
}

std::vector<std::pair<std::int32_t, float>> rows_values(const std::vector<Keyframe>& keys) {
    std::vector<std::pair<std::int32_t, float>> out;
    for (const Keyframe& k : keys) out.emplace_back(k.row, k.value);
    return out;
}

// Names of the files in the folder, to see that no temporary one is left.
std::vector<std::string> files_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
}

struct Editing : testing::Test {
    TempDir dir{"timeline-editor"};
    std::string path = dir / "timeline.txt";
    TimelineEditor editor{path, {}, 0};
    void SetUp() override { ASSERT_TRUE(write_text(path, fixture)); }
};

}  // namespace

// Each kind of step, undone and redone: undo gives the bytes back exactly, redo the edited ones.
TEST_F(Editing, EveryStepIsUndoneToTheSameBytesAndRedone) {
    struct Case {
        const char* what;
        EditStep step;
        std::size_t track;
        std::vector<std::pair<std::int32_t, float>> keys;  // the track's keys after the edit
    };
    const std::vector<Case> cases{
        {"a value set", {{{TimelineEditKind::set_value, key(1, 64), 0.5f}}, {{TimelineEditKind::set_value, key(1, 64), 0.8f}}},
         1, {{0, 0.2f}, {64, 0.5f}}},
        {"a key added after the others",
         {{{TimelineEditKind::add, key(1, 100), 0.3f}}, {{TimelineEditKind::remove, key(1, 100)}}},
         1, {{0, 0.2f}, {64, 0.8f}, {100, 0.3f}}},
        {"a key added between", {{{TimelineEditKind::add, key(1, 20), 0.4f}}, {{TimelineEditKind::remove, key(1, 20)}}},
         1, {{0, 0.2f}, {20, 0.4f}, {64, 0.8f}}},
        {"a key removed",
         {{{TimelineEditKind::remove, key(1, 64)}}, {{TimelineEditKind::add, key(1, 64), 0.8f, 0, Interpolation::Hold}}},
         1, {{0, 0.2f}}},
        {"a drag: moved, then its value set",
         {{{TimelineEditKind::move, key(1, 64), 0, 72}, {TimelineEditKind::set_value, key(1, 72), 0.6f}},
          {{TimelineEditKind::set_value, key(1, 72), 0.8f}, {TimelineEditKind::move, key(1, 72), 0, 64}}},
         1, {{0, 0.2f}, {72, 0.6f}}},
        {"bar 0 moved half a second in, the keys with it",
         {{{TimelineEditKind::set_bar_zero, {}, 0, 0, Interpolation::Hold, 0.5}},
          {{TimelineEditKind::set_bar_zero, {}, 0, 0, Interpolation::Hold, 0}}},
         1, {{10, 0.2f}, {74, 0.8f}}},
        {"the tempo set to 120 bpm, the keys on its bars",
         {{{TimelineEditKind::set_bpm, {}, 0, 0, Interpolation::Hold, 0, 0, 120}},
          {{TimelineEditKind::set_bpm, {}, 0, 0, Interpolation::Hold, 0, 0, 150}}},
         1, {{0, 0.2f}, {80, 0.8f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(write_text(path, fixture));
        editor = TimelineEditor{path, {}, 0};
        const EditOutcome done = editor_apply(editor, c.step);
        ASSERT_TRUE(done.done) << done.message;
        const std::string edited = read_text(path);
        EXPECT_EQ(done.text, edited);
        EXPECT_EQ(rows_values(track_of(edited, c.track)), c.keys);
        EXPECT_EQ(files_in(dir.path), std::vector<std::string>{"timeline.txt"});
        ASSERT_TRUE(editor_undo(editor).done);
        EXPECT_EQ(read_text(path), fixture);
        EXPECT_FALSE(editor_undo(editor).done);  // nothing more
        ASSERT_TRUE(editor_redo(editor).done);
        EXPECT_EQ(read_text(path), edited);
        EXPECT_FALSE(editor_redo(editor).done);
    }
}

// The author changed another line meanwhile: undo puts the old value back by an edit and the
// author's change stays; when the author took the key's line away, undo is refused and may be
// tried again once it is back.
TEST_F(Editing, UndoAfterTheFileChangedKeepsTheOtherChangeOrSaysWhy) {
    ASSERT_TRUE(editor_apply(editor, {{{TimelineEditKind::set_value, key(1, 64), 0.5f}},
                                      {{TimelineEditKind::set_value, key(1, 64), 0.8f}}})
                    .done);
    const std::string edited = read_text(path);
    const std::string old_line = "0    slide_x           0\n";
    std::string changed = edited;
    changed.replace(changed.find(old_line), old_line.size(), "0    slide_x           1\n");
    ASSERT_TRUE(write_text(path, changed));
    const EditOutcome undone = editor_undo(editor);
    ASSERT_TRUE(undone.done) << undone.message;
    const std::string now = read_text(path);
    EXPECT_EQ(rows_values(track_of(now, 1)), (std::vector<std::pair<std::int32_t, float>>{{0, 0.2f}, {64, 0.8f}}));
    EXPECT_EQ(rows_values(track_of(now, 6)), (std::vector<std::pair<std::int32_t, float>>{{0, 1.0f}}));

    // Redo, then the key's line goes: undo has nothing to set and says so.
    ASSERT_TRUE(editor_redo(editor).done);
    std::string without = read_text(path);
    const std::size_t line = without.find("2    slide_brightness");
    ASSERT_NE(line, std::string::npos);
    without.erase(line, without.find('\n', line) - line + 1);
    ASSERT_TRUE(write_text(path, without));
    const EditOutcome refused = editor_undo(editor);
    EXPECT_FALSE(refused.done);
    EXPECT_NE(refused.message.find("undo refused: "), std::string::npos) << refused.message;
    EXPECT_EQ(read_text(path), without);
}

TEST_F(Editing, RefusalsChangeNothing) {
    struct Case {
        const char* what;
        EditStep step;
        const char* says;
    };
    const std::vector<Case> cases{
        {"a repeat's key", {{{TimelineEditKind::set_value, key(2, 32), 2.0f}}, {}}, "line 10"},
        {"a key that is not there", {{{TimelineEditKind::remove, key(1, 50)}}, {}}, ""},
        {"the second step of a drag fails", {{{TimelineEditKind::move, key(1, 64), 0, 72}, {TimelineEditKind::set_value, key(1, 64), 0.6f}}, {}}, ""},
        {"no steps", {}, "nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EditOutcome outcome = editor_apply(editor, c.step);
        EXPECT_FALSE(outcome.done);
        EXPECT_FALSE(outcome.message.empty());
        EXPECT_NE(outcome.message.find(c.says), std::string::npos) << outcome.message;
        EXPECT_EQ(read_text(path), fixture);
        EXPECT_TRUE(editor.history.empty());
    }
    // A file that cannot be read or written names itself and changes nothing.
    TimelineEditor missing{dir / "gone/timeline.txt", {}, 0};
    const EditOutcome unread = editor_apply(missing, {{{TimelineEditKind::set_value, key(1, 64), 0.5f}}, {}});
    EXPECT_FALSE(unread.done);
    EXPECT_NE(unread.message.find("gone/timeline.txt"), std::string::npos) << unread.message;
    std::string error;
    EXPECT_FALSE(write_timeline_file(dir / "gone/timeline.txt", "x", error));
    EXPECT_NE(error.find("gone/timeline.txt: cannot write: No such file or directory"), std::string::npos) << error;
}

// The panel's save is the tools' safe save (platform/file_save.h, tested case by case there): a
// link planted at the name its saves once used is not followed, a timeline that is a link gets the
// edit in the file it names, and a 0600 timeline stays 0600.
TEST_F(Editing, AnEditSavesThroughALinkAndKeepsTheMode) {
    write_text(dir / "victim.txt", "victim");
    fs::create_symlink("victim.txt", dir / ".timeline.txt.panel");
    fs::create_directory(dir.path / "real");
    fs::rename(path, dir / "real/timeline.txt");
    fs::permissions(dir / "real/timeline.txt", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("real/timeline.txt", path);
    const EditOutcome outcome = editor_apply(editor, {{{TimelineEditKind::set_value, key(1, 64), 0.5f}}, {}});
    ASSERT_TRUE(outcome.done) << outcome.message;
    EXPECT_EQ(read_text(dir / "victim.txt"), "victim");
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(read_text(dir / "real/timeline.txt"), outcome.text);
    EXPECT_EQ(fs::status(dir / "real/timeline.txt").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// A new edit after an undo drops what could have been redone.
TEST_F(Editing, AnEditAfterUndoEndsRedo) {
    const EditStep first{{{TimelineEditKind::set_value, key(1, 64), 0.5f}}, {{TimelineEditKind::set_value, key(1, 64), 0.8f}}};
    const EditStep second{{{TimelineEditKind::set_value, key(6, 0), 2.0f}}, {{TimelineEditKind::set_value, key(6, 0), 0.0f}}};
    ASSERT_TRUE(editor_apply(editor, first).done);
    ASSERT_TRUE(editor_undo(editor).done);
    ASSERT_TRUE(editor_apply(editor, second).done);
    EXPECT_FALSE(editor_redo(editor).done);
    ASSERT_TRUE(editor_undo(editor).done);
    EXPECT_EQ(read_text(path), fixture);
    EXPECT_FALSE(editor_undo(editor).done);
}
