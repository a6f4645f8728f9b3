/*
 * Turns the capture tool's arguments into filled option structs, or into the status to exit with.
 * Each reader builds a command line whose entries write into the caller's struct, lets
 * tool_read_command_line parse it and collect the operands, then checks what no single option can
 * check alone. A status from the parser is returned at once, so those checks run only on arguments
 * it let through.
 */
#include "tools/capture/capture_options.h"

#include <filesystem>
#include <string_view>

#include "tools/tool_args/tool_args.h"

namespace {

// The length test comes first because the subtraction would wrap around for a text shorter than
// the tail. A text equal to the tail passes, so a bare .mp4 counts as a name.
bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The music has no time before its start, so a capture cannot begin there.
constexpr ToolDecimal from_range{"seconds", 0.0};
constexpr ToolWhole segments_range{1, 10000};

// K/N with 1 <= K <= N <= 10000.
ToolOption segment_option(int& segment, int& segments) {
    return {"--segment", "K/N", "only the K-th of N ranges of the frames of about equal work",
            [&segment, &segments](const char* value) {
                const std::string_view text = value;
                const std::size_t slash = text.find('/');
                int k = 0, n = 0;
                // N is parsed first because it is the upper bound for K: 3/4 reads n = 4 and then
                // accepts k from 1 to 4, while 5/4 is refused.
                if (slash == std::string_view::npos || !tool_parse_whole(text.substr(slash + 1), segments_range, n) ||
                    !tool_parse_whole(text.substr(0, slash), {1, n}, k))
                    return std::string("expected K/N with 1 <= K <= N <= 10000");
                segment = k;
                segments = n;
                return std::string();
            }};
}

// The entries are tied to o, which has to stay alive while the returned command line is in use.
// The defaults named in the help texts repeat the initial values in CaptureOptions and must change
// with them.
ToolCommandLine capture_command_line(CaptureOptions& o) {
    return {"zeppelund-capture",
            {"[OPTIONS] OUTPUT", "--render-only [OPTIONS]", "--count-frames [OPTIONS]",
             "music [OPTIONS] MUSIC.mp4", "join [--show DIR] [--from S] OUTPUT.mp4 [MUSIC.mp4] SEGMENT.mp4..."},
            {
                tool_text("--show", "DIR", o.show_folder, "the show in DIR, holding res/ (default: here)"),
                tool_size("--size", o.width, o.height, {16, 16, 8192, 8192}, "the picture's size (default 1920x1080)"),
                tool_whole("--fps", "N", o.fps, {1, 240}, "frames a second (default 60)"),
                tool_decimal("--from", "S", o.from_seconds, from_range, "start S seconds into the show (default 0)"),
                tool_decimal("--to", "S", o.to_seconds, {"seconds"}, "end at S seconds (default: the show's end)"),
                tool_whole("--samples", "N", o.samples, {0, 64}, "samples a pixel, lowered to what the GL offers (default 8)"),
                tool_whole("--crf", "N", o.crf, {0, 51}, "x264's constant quality, lower is better (default 18)"),
                tool_text("--preset", "NAME", o.preset, "x264's speed against size (default fast)"),
                tool_whole("--frames-in-flight", "N", o.frames_in_flight, {1, 16},
                           "frames ahead of the encoder; 1: one stage at a time (default 4)"),
                segment_option(o.segment, o.segments),
                tool_flag("--stats", o.stats, "the time of each stage and the peak memory after the summary"),
                tool_flag("--render-only", o.render_only,
                          "draw the frames and nothing else, for the rate that limits a capture here"),
                tool_flag("--count-frames", o.count_frames,
                          "print how many frames the whole capture has (its segments together)"),
                tool_flag("--check-arguments", o.check_arguments,
                          "read the command line and end, 0 when it is usable (for scripts)"),
            },
            "OUTPUT:\n"
            "  NAME.mp4    H.264 video and the show's music as AAC; a --segment has no music\n"
            "  FOLDER/     PNG frames 000000.png, 000001.png, ... (an existing folder too); a --segment's\n"
            "              frames keep their numbers in the whole capture\n"
            "  music       the capture's music alone, encoded for its join while the segments render\n"
            "  join        the MP4 segments of one capture, whole and in any order, with the music encoded once\n"
            "              (or copied from MUSIC.mp4)\n"};
}

// Here --from lands in an optional, so leaving it out can be told from an explicit 0.
ToolCommandLine join_command_line(JoinOptions& o) {
    return {"zeppelund-capture join",
            {"[--show DIR] [--from S] OUTPUT.mp4 [MUSIC.mp4] SEGMENT.mp4..."},
            {
                tool_text("--show", "DIR", o.show_folder, "the show in DIR, holding res/ (default: here)"),
                tool_decimal("--from", "S", o.from_seconds, from_range, "the segments' own --from, when they had one"),
            },
            "the MP4 segments of one capture, whole and in any order, joined with the music encoded once\n"
            "(or copied from MUSIC.mp4, which zeppelund-capture music made for the same capture)\n"};
}

// What the options leave unsaid or say at odds; empty when the command line is usable.
std::string capture_mistake(CaptureOptions& options, const std::vector<std::string>& operands, bool music) {
    if (operands.size() > 1) return "more than one OUTPUT: " + operands[0] + " and " + operands[1];
    // Besides checking, this function fills in output and, further down, png_frames, which no
    // option sets.
    if (!operands.empty()) options.output = operands[0];
    // An equal --to is refused as well, since the range would hold no frame.
    if (options.to_seconds && *options.to_seconds <= options.from_seconds) return "--to must be later than --from";
    const std::string music_mistake = "music takes the capture's options and an OUTPUT.mp4, not --segment, "
                                      "--render-only, --count-frames or a folder";
    if (music && (options.segments || options.render_only || options.count_frames)) return music_mistake;
    // These modes end inside this block: without an OUTPUT they are complete, with one they are
    // refused, so the checks of the name below are not reached.
    if (options.render_only || options.count_frames) {
        const std::string mode = options.render_only ? "--render-only" : "--count-frames";
        if (options.render_only && options.count_frames) return "--render-only and --count-frames: give one of them";
        if (options.output.empty()) return "";
        return mode + " writes nothing: no OUTPUT " + options.output;
    }
    if (options.output.empty()) return "no OUTPUT given";
    std::error_code ec;
    // The folder test comes before the ending: an existing folder called takes.mp4 gets PNG
    // frames, and a new folder needs its final slash to be known as one. With ec, a path that does
    // not exist is simply no folder and nothing is thrown.
    if (ends_with(options.output, "/") || std::filesystem::is_directory(options.output, ec)) {
        options.png_frames = true;
    } else if (!ends_with(options.output, ".mp4")) {
        return "OUTPUT " + options.output + ": expected a name ending in .mp4, or a folder ending in /";
    }
    if (music && options.png_frames) return music_mistake;
    return "";
}

}  // namespace

std::optional<int> read_capture_options(int argc, char** argv, bool music, CaptureOptions& options) {
    const ToolCommandLine line = capture_command_line(options);
    std::vector<std::string> operands;
    if (const std::optional<int> status = tool_read_command_line(line, argc, argv, operands)) return status;
    if (const std::string mistake = capture_mistake(options, operands, music); !mistake.empty())
        return tool_usage_mistake(line, mistake);
    // Tested last, so that 0 also means the checks above found no mistake.
    if (options.check_arguments) return 0;
    return std::nullopt;
}

std::optional<int> read_join_options(int argc, char** argv, JoinOptions& options) {
    const ToolCommandLine line = join_command_line(options);
    std::vector<std::string> operands;
    if (const std::optional<int> status = tool_read_command_line(line, argc, argv, operands)) return status;
    // The first operand is the output and the rest become segments; an optional MUSIC.mp4 is not
    // told apart here and lands in that list too.
    if (operands.size() < 2) return tool_usage_mistake(line, "join needs an OUTPUT.mp4 and at least one segment");
    options.output = operands[0];
    options.segments.assign(operands.begin() + 1, operands.end());
    if (!ends_with(options.output, ".mp4"))
        return tool_usage_mistake(line, "OUTPUT " + options.output + ": expected a name ending in .mp4");
    return std::nullopt;
}
