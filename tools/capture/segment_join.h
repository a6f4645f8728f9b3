// The join: MP4 segments of one capture, each checked to be whole and of the same plan, copied
// packet by packet (no re-encoding) into one MP4 in the plan's order, with the show's music from
// the plan's start encoded once, whole, as AAC. Main thread.
#pragma once

#include <atomic>
#include <string>

#include "tools/capture/capture_options.h"

// Writes options.output through a temporary file beside it, renamed into place only when whole
// (platform/file_save.h); false with a one-line reason, and the output left as it was, otherwise. The
// output and segment paths are taken relative to the working directory at the call; the music is
// read from the show folder. A stop (stop_signal set, by a signal handler) ends it the same way.
bool join_segments(const JoinOptions& options, const std::atomic<int>& stop_signal, std::string& error);
