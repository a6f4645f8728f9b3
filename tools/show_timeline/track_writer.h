// Writes a compiled timeline as the show's seven track files, res/sync_scene.track ..
// sync_track6.track in a folder: for the timeline compiler and for the rehearsal, which keeps a
// show's res/ in step with what is rehearsed. Each file is saved whole (platform/file_save.h), so
// that a show or a reloader reading meanwhile sees the old file or the new one, never half of one. Any thread; one writer a folder at a time.
#pragma once

#include <string>

#include "tools/show_timeline/timeline_compiler.h"

// false with error set to "<path>: why" when a file could not be written; the files before it
// are then new, the one that failed and those after it as they were.
bool write_timeline_tracks(const CompiledTimeline& timeline, const std::string& folder, std::string& error);
