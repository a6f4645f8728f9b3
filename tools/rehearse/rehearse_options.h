// The rehearsal's command line: its usage and options, read and checked before a window opens.
// Main thread.
#pragma once

#include <optional>
#include <string>

#include "tools/tool_args/tool_args.h"

extern const ToolUsage rehearse_tool;

struct Options {
    std::string show = REHEARSE_DEFAULT_SHOW;
    std::string timeline;
    bool timeline_given = false;
    bool show_given = false;
    int width = 1280;
    int height = 720;
    std::string at;  // a time as the timeline writes it; empty: the start
    bool paused = false;
    bool write_tracks = false;
    bool stats = false;
};

// nullopt, with the mistake in error, when the command line is not usable.
std::optional<Options> parse_options(int argc, char** argv, std::string& error);
