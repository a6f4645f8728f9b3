/*
 * Turns the words of the two command lines, a capture and a join, into option structs, stopping at
 * the first problem with a one-line error. Small helpers parse numbers strictly, and each option
 * checks its own range as it is read. Rules that involve several options wait until all words are
 * read, because options may come in any order. On false the struct may be partly filled and should
 * not be used.
 */
#include "tools/capture/capture_options.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "tools/tool_args/tool_args.h"

namespace {

// The whole text must be the number: "12x", "" and " 3" are not numbers.
bool parse_int(std::string_view text, int& out) {
    // from_chars skips no spaces and reports overflow through ec. Comparing end with the end of
    // the text refuses trailing characters, though out may already hold the leading digits: "12x"
    // leaves 12 there and returns false.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// strtod would skip leading white space, so the first character is tested beforehand. The finite
// check refuses "inf", "nan" and overflowing input such as "1e999". Negative numbers pass; callers
// set their own lower limit.
bool parse_seconds(const std::string& text, double& out) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(out);
}

// The size test must come first: with a shorter text the unsigned subtraction would wrap round and
// substr would throw.
bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// K/N with 1 <= K <= N <= 10000.
bool parse_segment(std::string_view text, int& segment, int& segments) {
    // Splits at the first slash, so "3/8" gives 3 and 8, while "1/2/3" fails because "2/3" is not
    // a whole number.
    const std::size_t slash = text.find('/');
    return slash != std::string_view::npos && parse_int(text.substr(0, slash), segment) &&
           parse_int(text.substr(slash + 1), segments) && segments >= 1 && segments <= 10000 && segment >= 1 &&
           segment <= segments;
}

// Shared by both command lines, so a start time follows the same rule and gets the same message in
// each.
bool parse_from(const std::string& value, double& from, std::string& error) {
    // The music has no time before its start, so a capture cannot begin there.
    if (!parse_seconds(value, from) || from < 0) {
        error = "--from " + value + ": expected seconds, 0 or more";
        return false;
    }
    return true;
}

}  // namespace

// Starts at 1 to pass over the program name. An option given twice keeps its last value, whereas a
// second OUTPUT is an error.
bool parse_capture_options(int argc, char** argv, CaptureOptions& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The three flags are handled before any value is looked up, because they take none.
        if (arg == "--stats") {
            options.stats = true;
            continue;
        }
        if (arg == "--render-only") {
            options.render_only = true;
            continue;
        }
        if (arg == "--count-frames") {
            options.count_frames = true;
            continue;
        }
        // Anything without two leading dashes ends here: "-x" is refused as an unknown option,
        // while a lone "-" counts as an OUTPUT name.
        if (arg.size() < 2 || arg[0] != '-' || arg[1] != '-') {
            if (arg.size() > 1 && arg[0] == '-') {
                error = "unknown option " + arg;
                return false;
            }
            // This also catches a value given to a flag: in "--stats 1 out.mp4" the "1" becomes
            // the OUTPUT and out.mp4 is then one too many.
            if (!options.output.empty()) {
                error = "more than one OUTPUT: " + options.output + " and " + arg;
                return false;
            }
            options.output = arg;
            continue;
        }
        const char* const given = tool_option_value(argc, argv, i);
        if (!given) {
            error = arg + " needs a value";
            return false;
        }
        const std::string value = given;
        if (arg == "--show") {
            options.show_folder = value;
        } else if (arg == "--size") {
            if (!tool_parse_size(value, options.width, options.height) || options.width < 16 || options.width > 8192 ||
                options.height < 16 || options.height > 8192) {
                error = "--size " + value + ": expected WxH with both between 16 and 8192";
                return false;
            }
        } else if (arg == "--fps") {
            if (!parse_int(value, options.fps) || options.fps < 1 || options.fps > 240) {
                error = "--fps " + value + ": expected a whole number from 1 to 240";
                return false;
            }
        } else if (arg == "--from") {
            if (!parse_from(value, options.from_seconds, error)) return false;
        } else if (arg == "--segment") {
            // Success means both numbers are at least 1, so segments == 0 can stand for the whole
            // plan.
            if (!parse_segment(value, options.segment, options.segments)) {
                error = "--segment " + value + ": expected K/N with 1 <= K <= N <= 10000";
                return false;
            }
        } else if (arg == "--to") {
            // Parsed into a local so that to_seconds is set only by a valid number. The sign is
            // not checked here; a negative end fails the comparison with --from after the loop.
            double to = 0;
            if (!parse_seconds(value, to)) {
                error = "--to " + value + ": expected seconds";
                return false;
            }
            options.to_seconds = to;
        } else if (arg == "--samples") {
            if (!parse_int(value, options.samples) || options.samples < 0 || options.samples > 64) {
                error = "--samples " + value + ": expected a whole number from 0 to 64";
                return false;
            }
        } else if (arg == "--crf") {
            if (!parse_int(value, options.crf) || options.crf < 0 || options.crf > 51) {
                error = "--crf " + value + ": expected a whole number from 0 to 51";
                return false;
            }
        } else if (arg == "--preset") {
            options.preset = value;
        } else if (arg == "--frames-in-flight") {
            if (!parse_int(value, options.frames_in_flight) || options.frames_in_flight < 1 ||
                options.frames_in_flight > 16) {
                error = "--frames-in-flight " + value + ": expected a whole number from 1 to 16";
                return false;
            }
        } else {
            error = "unknown option " + arg;
            return false;
        }
    }
    // Equal times are refused as well, since the range would be empty. Without --from the start is
    // 0, so "--to 0" fails here.
    if (options.to_seconds && *options.to_seconds <= options.from_seconds) {
        error = "--to must be later than --from";
        return false;
    }
    // Both modes produce no file, so they exclude each other and an OUTPUT. They return before the
    // name checks below, leaving png_frames false.
    if (options.render_only || options.count_frames) {
        const std::string mode = options.render_only ? "--render-only" : "--count-frames";
        if (options.render_only && options.count_frames) {
            error = "--render-only and --count-frames: give one of them";
            return false;
        }
        if (options.output.empty()) return true;
        error = mode + " writes nothing: no OUTPUT " + options.output;
        return false;
    }
    if (options.output.empty()) {
        error = "no OUTPUT given";
        return false;
    }
    // A trailing slash means a folder even if it does not exist yet; without one, the folder must
    // already be there. The folder test precedes the .mp4 test, so an existing folder named
    // "a.mp4" receives PNG frames. With ec, a failed lookup yields false instead of throwing, and
    // the name then has to end in .mp4.
    std::error_code ec;
    if (ends_with(options.output, "/") || std::filesystem::is_directory(options.output, ec)) {
        options.png_frames = true;
    } else if (!ends_with(options.output, ".mp4")) {
        error = "OUTPUT " + options.output + ": expected a name ending in .mp4, or a folder ending in /";
        return false;
    }
    return true;
}

// Starts at 0 because argv here holds just the words after "join". The first plain word is the
// OUTPUT and later ones are segments, kept in the order given; options may stand between them.
bool parse_join_options(int argc, char** argv, JoinOptions& options, std::string& error) {
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--show" || arg == "--from") {
            const char* const value = tool_option_value(argc, argv, i);
            if (!value) {
                error = arg + " needs a value";
                return false;
            }
            if (arg == "--show") {
                options.show_folder = value;
            } else {
                // A local again, so from_seconds stays empty unless a valid time was given, which
                // keeps "not given" distinct from 0.
                double from = 0;
                if (!parse_from(value, from, error)) return false;
                options.from_seconds = from;
            }
        } else if (tool_is_option(argv[i])) {
            // Tested before the plain words, so a mistyped option is not taken for a file name.
            error = "unknown option " + arg;
            return false;
        } else if (options.output.empty()) {
            options.output = arg;
        } else {
            options.segments.push_back(arg);
        }
    }
    if (options.output.empty() || options.segments.empty()) {
        error = "join needs an OUTPUT.mp4 and at least one segment";
        return false;
    }
    // Only the OUTPUT's ending is checked; segment names pass through as given.
    if (!ends_with(options.output, ".mp4")) {
        error = "OUTPUT " + options.output + ": expected a name ending in .mp4";
        return false;
    }
    return true;
}
