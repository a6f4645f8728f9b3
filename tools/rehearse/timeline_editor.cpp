/*
 * Applies edits to the timeline file and steps back and forth through their history. Each
 * operation reads the file anew, works out the whole new text in memory and only then saves it, so
 * a refused edit leaves the file as it was. editor_apply records the step with the text before and
 * after; editor_undo and editor_redo pick a record by the undone count and hand it to
 * restore_or_edit. The history and the count change only once a save has succeeded.
 */
#include "tools/rehearse/timeline_editor.h"

#include <optional>
#include <vector>

#include "platform/file_read.h"
#include "platform/file_save.h"

namespace {

// The file's text through the tools' one whole-file reader, or nullopt with the reason.
std::optional<std::string> read_file(const std::string& path, std::string& error) {
    std::string why;
    const std::optional<std::vector<std::uint8_t>> bytes = file_read_whole(path.c_str(), why);
    if (!bytes) {
        error = path + ": " + why;
        return std::nullopt;
    }
    return std::string(bytes->begin(), bytes->end());
}

EditOutcome write(const std::string& path, std::string text) {
    EditOutcome outcome;
    if (!write_timeline_file(path, text, outcome.message)) return outcome;
    outcome.done = true;
    outcome.text = std::move(text);
    return outcome;
}

// Either the exact text wanted, when the file holds exactly the text expected, or the edits.
EditOutcome restore_or_edit(const std::string& path, const std::string& expected, const std::string& wanted,
                            const std::vector<TimelineEdit>& edits, const char* what) {
    EditOutcome outcome;
    const std::optional<std::string> now = read_file(path, outcome.message);
    if (!now) return outcome;
    if (*now == expected) return write(path, wanted);
    const TimelineEditResult result = edit_timeline_steps(*now, edits);
    if (!result.done) {
        outcome.message = std::string(what) + " refused: " + result.refusal;
        return outcome;
    }
    return write(path, result.text);
}

}  // namespace

TimelineEditResult edit_timeline_steps(std::string_view text, const std::vector<TimelineEdit>& edits) {
    TimelineEditResult result;
    result.text = std::string(text);
    for (const TimelineEdit& edit : edits) {
        TimelineEditResult next = edit_timeline(result.text, edit);
        // Hands back the refusing edit's own result; the callers save only when done is set, so
        // the edits before it in the step never reach the file.
        if (!next.done) return next;
        result = std::move(next);
    }
    // An empty list counts as refused, so an empty step causes neither a save nor a history
    // record.
    result.done = !edits.empty();
    if (edits.empty()) result.refusal = "nothing to change";
    return result;
}

bool write_timeline_file(const std::string& path, std::string_view text, std::string& error) {
    return file_save(path, text, error);
}

EditOutcome editor_apply(TimelineEditor& editor, const EditStep& step) {
    EditOutcome outcome;
    const std::optional<std::string> before = read_file(editor.path, outcome.message);
    if (!before) return outcome;
    const TimelineEditResult result = edit_timeline_steps(*before, step.edits);
    if (!result.done) {
        outcome.message = result.refusal;
        return outcome;
    }
    outcome = write(editor.path, result.text);
    if (!outcome.done) return outcome;
    // A new edit drops the undone records, which can then no longer be redone: of 5 with 2 undone,
    // 3 stay and the new one becomes the fourth.
    editor.history.resize(editor.history.size() - editor.undone);
    editor.undone = 0;
    editor.history.push_back({step, *before, result.text});
    return outcome;
}

EditOutcome editor_undo(TimelineEditor& editor) {
    // Also keeps the unsigned index below from wrapping round once every record is undone.
    if (editor.undone >= editor.history.size()) return {false, "", "nothing to undo"};
    const TimelineEditor::Done& done = editor.history[editor.history.size() - 1 - editor.undone];
    EditOutcome outcome = restore_or_edit(editor.path, done.after, done.before, done.step.inverse, "undo");
    if (outcome.done) ++editor.undone;
    return outcome;
}

EditOutcome editor_redo(TimelineEditor& editor) {
    if (editor.undone == 0) return {false, "", "nothing to redo"};
    // The record undone last comes back first: of 5 with 2 undone, index 5 - 2 = 3, where undo had
    // taken 4 and then 3.
    const TimelineEditor::Done& done = editor.history[editor.history.size() - editor.undone];
    EditOutcome outcome = restore_or_edit(editor.path, done.before, done.after, done.step.edits, "redo");
    if (outcome.done) --editor.undone;
    return outcome;
}
