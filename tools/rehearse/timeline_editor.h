// The timeline panel's edits of the timeline file, with the session's undo and redo. An edit is
// one change of the panel (a key set, moved, added, removed, reshaped; a drag that moves a key in
// time and value is one edit of two steps), made by edit_timeline on the file's text as it is on
// disk now, so that it applies to a text changed meanwhile or is refused with the reason. The new
// text is saved whole (platform/file_save.h: a temporary file beside it renamed over it, as editors
// save), so the reloader takes it as a save.
//
// Undo writes back the very bytes from before the edit when the file still holds what the edit
// wrote; when the file was changed since, it undoes the edit by the inverse edit (the old value,
// shape or row; a removed key added again, an added one removed), so the other change stays.
// Redo likewise. Main thread; the editor owns its history.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/show_timeline/timeline_edit.h"

struct EditStep {
    std::vector<TimelineEdit> edits;     // applied in order
    std::vector<TimelineEdit> inverse;   // applied in order to undo
};

struct TimelineEditor {
    std::string path;
    struct Done {
        EditStep step;
        std::string before, after;  // the whole text before and after it
    };
    std::vector<Done> history;
    std::size_t undone = 0;  // how many of the latest in history are undone (redo takes them again)
};

struct EditOutcome {
    bool done = false;
    std::string text;     // the text written, when done
    std::string message;  // why not (a refusal, or the file's error), or what undo and redo did
};

// The steps' edits on a text in order; refused as a whole when one is.
TimelineEditResult edit_timeline_steps(std::string_view text, const std::vector<TimelineEdit>& edits);

// Saves the text as the file (platform/file_save.h); false with why.
bool write_timeline_file(const std::string& path, std::string_view text, std::string& error);

EditOutcome editor_apply(TimelineEditor& editor, const EditStep& step);
EditOutcome editor_undo(TimelineEditor& editor);
EditOutcome editor_redo(TimelineEditor& editor);
