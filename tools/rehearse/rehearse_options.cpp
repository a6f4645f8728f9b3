/*
 * Turns the command line into an Options in two steps: a table of options whose handlers write
 * straight into the caller's struct, then defaults that depend on which options were given. The
 * table must be read first, because the fallback to the default show rests on the flags its
 * handlers set.
 */
#include "tools/rehearse/rehearse_options.h"

#include <filesystem>

#include "tools/rehearse/rehearse_transport.h"
#include "tools/tool_args/tool_args.h"
#include "tools/tool_args/tool_paths.h"

namespace {

// The handlers capture o by reference, so the returned table must not be used after o is gone.
ToolCommandLine rehearse_command_line(Options& o) {
    return {"zeppelund-rehearse",
            {"[OPTIONS]"},
            {
                {"--show", "DIR", "the show in DIR (holding res/); default: the default show, installed or built",
                 [&o](const char* value) {
                     o.show = value;
                     o.show_given = true;
                     // An empty string accepts the value; a refusal returns its message instead,
                     // as --at does.
                     return std::string();
                 }},
                {"--timeline", "FILE", "play and reload this timeline text; without it, the track files in res/",
                 [&o](const char* value) {
                     // Resolved against the working directory of this moment, so the path still
                     // names the same file if the process changes directory later.
                     o.timeline = std::filesystem::absolute(value).string();
                     o.timeline_given = true;
                     return std::string();
                 }},
                tool_size("--window", o.width, o.height, {64, 36, 16384, 16384}, "the window's size (default 1280x720)"),
                {"--at", "TIME", "start at this bar (or bar:beat), where the timeline's tempo lines put it",
                 [&o](const char* value) {
                     // Its syntax now; the beat is checked against the timeline's tempo once it is read.
                     const std::string at = value;
                     std::string why;
                     // Only the bar is tried, against an empty tempo map: "4:2" is tested as "4",
                     // and "4" without a colon is passed whole because find gives npos.
                     if (!transport_row_of_time({}, at.substr(0, at.find(':')), why))
                         return std::string("expected a bar, 0 or more, or a time as the timeline writes it (4, 4:2)");
                     o.at = at;
                     return std::string();
                 }},
                tool_flag("--paused", o.paused, "start paused (Space plays)"),
                tool_flag("--write-tracks", o.write_tracks,
                          "write the tracks into res/ after every good load of the timeline (W does it once)"),
                tool_flag("--stats", o.stats, "a line for every frame and reload, for measurements"),
            },
            "keys: Space pause, PageUp/PageDown or [ ] a bar (Shift: a beat), Home the start, L loop four bars,\n"
            "      M the metronome, 1-9 the marks, H the overlay and panel, W write the tracks into res/,\n"
            "      Left/Right the skin, Tab the panel's keys (Up/Down lane, Left/Right a row, a value and Enter,\n"
            "      Delete, I, T, Ctrl+Z/Ctrl+Y; Ctrl+Left/Right on the ruler moves bar 0 1 ms, Shift 10 ms, and\n"
            "      Shift with a drag along it by the time dragged; B taps the tempo, Enter writes it),\n"
            "      Escape quit\n"};
}

}  // namespace

std::optional<int> parse_options(int argc, char** argv, Options& o) {
    const ToolCommandLine line = rehearse_command_line(o);
    std::vector<std::string> operands;
    // Tests whether a status is present, not its value: help's 0 must end the program too.
    if (const std::optional<int> status = tool_read_command_line(line, argc, argv, operands)) return status;
    if (!operands.empty()) return tool_usage_mistake(line, "takes no file: '" + operands[0] + "'");
    // On the default show (installed, or in the build) the timeline is its source text, when it
    // is at hand.
    if (!o.show_given) {
        // Decided by the flag and not by comparing paths, so naming the default folder with --show
        // still leaves the timeline empty unless --timeline is given.
        const ToolDefaultShow installed = tool_default_show(REHEARSE_DEFAULT_SHOW, REHEARSE_DEFAULT_TIMELINE);
        o.show = installed.folder;
        // An explicit --timeline wins over the installed one. If neither exists, o.timeline stays
        // empty, which stands for the track files.
        if (!o.timeline_given && std::filesystem::exists(installed.timeline)) o.timeline = installed.timeline;
    }
    return std::nullopt;
}
