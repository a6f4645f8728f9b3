#include "tools/rehearse/rehearse_options.h"

#include <filesystem>

#include "tools/rehearse/rehearse_transport.h"
#include "tools/tool_args/tool_paths.h"

namespace {

constexpr char usage_text[] =
    "usage: zeppelund-rehearse [--show DIR] [--timeline FILE] [--window WxH] [--at BAR] [--paused] [--write-tracks] [--stats]\n"
    "  --show DIR       the show in DIR (holding res/); without it, the default show (installed, or in the build)\n"
    "  --timeline FILE  play and reload this timeline text; without it, the track files in res/\n"
    "  --window WxH     the window's size (default 1280x720)\n"
    "  --at TIME        start at this bar (or bar:beat), where the timeline's tempo lines put it\n"
    "  --paused         start paused (Space plays)\n"
    "  --write-tracks   write the tracks into res/ after every good load of the timeline (W does it once)\n"
    "  --stats          a line for every frame and reload, for measurements\n"
    "keys: Space pause, PageUp/PageDown or [ ] a bar (Shift: a beat), Home the start, L loop four bars,\n"
    "      M the metronome, 1-9 the marks, H the overlay and panel, W write the tracks into res/,\n"
    "      Left/Right the skin, Tab the panel's keys (Up/Down lane, Left/Right a row, a value and Enter,\n"
    "      Delete, I, T, Ctrl+Z/Ctrl+Y; Ctrl+Left/Right on the ruler moves bar 0 1 ms, Shift 10 ms;\n"
    "      B taps the tempo, Enter writes it), Escape quit\n";

bool parse_size(const char* text, int& width, int& height) {
    return tool_parse_size(text, width, height) && width >= 64 && height >= 36 && width <= 16384 && height <= 16384;
}

}  // namespace

const ToolUsage rehearse_tool{"zeppelund-rehearse", usage_text};

std::optional<Options> parse_options(int argc, char** argv, std::string& error) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool takes_value = arg == "--show" || arg == "--timeline" || arg == "--window" || arg == "--at";
        if (takes_value && (i + 1 >= argc || tool_is_option(argv[i + 1]))) {
            error = arg + " needs a value";
            return std::nullopt;
        }
        if (arg == "--show") {
            o.show = argv[++i];
            o.show_given = true;
        } else if (arg == "--timeline") {
            o.timeline = std::filesystem::absolute(argv[++i]).string();
            o.timeline_given = true;
        } else if (arg == "--window") {
            if (!parse_size(argv[++i], o.width, o.height)) {
                error = "--window " + std::string(argv[i]) + ": expected WxH from 64x36 to 16384x16384";
                return std::nullopt;
            }
        } else if (arg == "--at") {
            // Read as a time once the tempo is known; its syntax now.
            o.at = argv[++i];
            std::string why;
            // The beat is checked against the timeline's tempo once it is read.
            if (!transport_row_of_time({}, o.at.substr(0, o.at.find(':')), why)) {
                error = "--at " + o.at + ": expected a bar, 0 or more, or a time as the timeline writes it (4, 4:2)";
                return std::nullopt;
            }
        } else if (arg == "--paused") {
            o.paused = true;
        } else if (arg == "--write-tracks") {
            o.write_tracks = true;
        } else if (arg == "--stats") {
            o.stats = true;
        } else {
            error = tool_is_option(argv[i]) ? "unknown option '" + arg + "'" : "takes no file: '" + arg + "'";
            return std::nullopt;
        }
    }
    // On the default show (installed, or in the build) the timeline is its source text, when it
    // is at hand.
    if (!o.show_given) {
        const ToolDefaultShow installed = tool_default_show(REHEARSE_DEFAULT_SHOW, REHEARSE_DEFAULT_TIMELINE);
        o.show = installed.folder;
        if (!o.timeline_given && std::filesystem::exists(installed.timeline)) o.timeline = installed.timeline;
    }
    return o;
}
