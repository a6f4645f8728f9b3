// The rehearsal's command line: its usage and options, read and checked before a window opens.
// Main thread.
#pragma once

#include <optional>
#include <string>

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

// nullopt when the command line is usable; otherwise the status to end with, once the help (0) or
// a usage mistake (2) is printed.
std::optional<int> parse_options(int argc, char** argv, Options& options);
