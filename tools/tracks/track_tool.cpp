// zeppelund-tracks: the track file tool for show authors. Turns track files into text and back,
// validates them, evaluates them through the reader the show uses, and plots them. Single-threaded; every
// failure is one line on stderr and a non-zero exit (1: a file is bad or cannot be read or
// written; 2: wrong arguments).
//
// The track text: one key a line, "row value interpolation", fields separated by blanks;
// '#' starts a comment; blank lines are ignored. row is a 32-bit integer, rows strictly ascend;
// value is a float as %.9g prints it (exact for every float; NaNs other than the default one
// carry their payload as nan(0x...)); interpolation is hold, linear, smooth, ease-in (also read
// as easein), or a number from -128 to 127.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_read.h"
#include "timeline/track_catalogue.h"
#include "timeline/track_file.h"
#include "timeline/value_tracks.h"
#include "tools/show_timeline/timeline_compiler.h"
#include "tools/tool_args/tool_args.h"
#include "tools/tracks/track_plot.h"

namespace {

constexpr int exit_bad_file = 1;
constexpr int exit_usage = 2;

struct Subcommand {
    const char* name;
    const char* usage;
    const char* help;
    int (*run)(const Subcommand& self, int argc, char** argv);
};

// One line naming the mistake, then the subcommand's usage, as every tool does (tool_args.h).
int usage_error(const Subcommand& s, const char* what) {
    std::fprintf(stderr, "zeppelund-tracks %s: %s\nusage: zeppelund-tracks %s\n", s.name, what, s.usage);
    return exit_usage;
}

// The whole file, or nullopt (after one line on stderr when asked to report).
std::optional<std::vector<std::uint8_t>> read_file(const char* path, bool report = true) {
    std::string why;
    std::optional<std::vector<std::uint8_t>> bytes = file_read_whole(path, why);
    if (!bytes && report) std::fprintf(stderr, "%s: %s\n", path, why.c_str());
    return bytes;
}

// Loads bytes through the show's reader; track_read_refused for a file the show would refuse.
int load_track(std::vector<std::uint8_t>& bytes, ValueTrack* track) {
    if (bytes.empty()) return track_read_ok;  // a memory stream of size 0 reads as an empty file
    std::FILE* stream = fmemopen(bytes.data(), bytes.size(), "rb");
    if (!stream) return track_read_unopenable;
    const int result = read_track_stream(stream, track);
    std::fclose(stream);
    return result;
}

std::uint32_t bits_of(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

std::string format_value(float value) {
    char text[64];
    if (std::isnan(value)) {
        const std::uint32_t bits = bits_of(value);
        const char* sign = (bits >> 31) ? "-" : "";
        const std::uint32_t payload = bits & 0x7FFFFFu;
        if (payload == 0x400000u) {
            std::snprintf(text, sizeof text, "%snan", sign);
        } else {
            std::snprintf(text, sizeof text, "%snan(0x%x)", sign, payload);
        }
    } else {
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    }
    return text;
}

bool parse_value(const std::string& token, float& value) {
    std::string_view rest = token;
    bool negative = false;
    if (!rest.empty() && (rest[0] == '-' || rest[0] == '+')) {
        negative = rest[0] == '-';
        rest.remove_prefix(1);
    }
    if (rest.substr(0, 3) == "nan") {
        rest.remove_prefix(3);
        std::uint32_t payload = 0x400000u;
        if (!rest.empty()) {
            if (rest.size() < 5 || rest.substr(0, 3) != "(0x" || rest.back() != ')') return false;
            const std::string digits(rest.substr(3, rest.size() - 4));
            char* end = nullptr;
            errno = 0;
            const unsigned long parsed = std::strtoul(digits.c_str(), &end, 16);
            if (errno != 0 || *end != '\0' || digits.empty() ||
                !std::isxdigit(static_cast<unsigned char>(digits[0])) || parsed == 0 ||
                parsed > 0x7FFFFFul) {
                return false;
            }
            payload = static_cast<std::uint32_t>(parsed);
        }
        const std::uint32_t bits = (negative ? 0x80000000u : 0u) | 0x7F800000u | payload;
        std::memcpy(&value, &bits, sizeof value);
        return true;
    }
    char* end = nullptr;
    errno = 0;
    value = std::strtof(token.c_str(), &end);
    if (end == token.c_str() || *end != '\0') return false;
    return !(std::isinf(value) && errno == ERANGE);  // too large for a float
}

bool parse_integer(const std::string& token, long long lowest, long long highest, long long& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtoll(token.c_str(), &end, 10);
    return end != token.c_str() && *end == '\0' && errno == 0 && out >= lowest && out <= highest;
}

bool parse_type(const std::string& token, std::int32_t& type) {
    if (const auto word = interpolation_from_word(token)) {
        type = static_cast<std::int32_t>(*word);
        return true;
    }
    long long number;
    if (!parse_integer(token, -128, 127, number)) return false;
    type = static_cast<std::int32_t>(number);
    return true;
}

std::vector<std::string> split_fields(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    for (char c : line) {
        if (c == '#') break;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
            if (!field.empty()) fields.push_back(std::move(field));
            field.clear();
        } else {
            field += c;
        }
    }
    if (!field.empty()) fields.push_back(std::move(field));
    return fields;
}

// The keys of a track text, or nullopt after one line on stderr naming the line.
std::optional<std::vector<Keyframe>> parse_track_text(const char* path, const std::string& text) {
    std::vector<Keyframe> keys;
    std::size_t line_number = 0;
    std::size_t previous_line = 0;
    std::size_t start = 0;
    auto fail = [&](const std::string& what) {
        std::fprintf(stderr, "%s:%zu: %s\n", path, line_number, what.c_str());
        return std::nullopt;
    };
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        ++line_number;
        if (line.find('\0') != std::string::npos) {
            return fail("a NUL byte: this is not a track text");
        }
        const std::vector<std::string> fields = split_fields(line);
        if (fields.empty()) continue;
        if (fields.size() < 3) {
            return fail("expected 'row value interpolation', found " +
                        std::to_string(fields.size()) + " field(s)");
        }
        if (fields.size() > 3) {
            return fail("unexpected '" + fields[3] + "' after the interpolation");
        }
        Keyframe key{};
        long long row;
        if (!parse_integer(fields[0], INT32_MIN, INT32_MAX, row)) {
            return fail("row '" + fields[0] +
                        "' is not a whole number from -2147483648 to 2147483647");
        }
        key.row = static_cast<std::int32_t>(row);
        if (!parse_value(fields[1], key.value)) {
            return fail("value '" + fields[1] + "' is not a float");
        }
        if (!parse_type(fields[2], key.type)) {
            return fail("interpolation '" + fields[2] +
                        "' is not " + std::string(interpolation_word_list) + " or a number from -128 to 127");
        }
        if (!keys.empty() && key.row <= keys.back().row) {
            return fail("row " + std::to_string(key.row) + " does not come after row " +
                        std::to_string(keys.back().row) + " on line " +
                        std::to_string(previous_line));
        }
        if (keys.size() == static_cast<std::size_t>(INT32_MAX)) {
            return fail("too many keys for a track file");
        }
        keys.push_back(key);
        previous_line = line_number;
    }
    return keys;
}

int run_dump(const Subcommand& self, int argc, char** argv) {
    if (argc != 1) return usage_error(self, "takes exactly one FILE");
    const char* path = argv[0];
    std::optional<std::vector<std::uint8_t>> bytes = read_file(path);
    if (!bytes) return exit_bad_file;
    const std::optional<std::string> problem = track_file_check(*bytes);
    ValueTrack track;
    if (load_track(*bytes, &track) != track_read_ok) {
        std::fprintf(stderr, "%s: %s\n", path, problem.value_or("the reader refuses it").c_str());
        return exit_bad_file;
    }
    if (problem) std::fprintf(stderr, "%s: warning: %s\n", path, problem->c_str());
    std::printf("# row value interpolation\n");
    for (const Keyframe& key : track.keys) {
        const char* word = interpolation_word(key.type);
        const std::string type = word ? word : std::to_string(key.type);
        std::printf("%d %s %s\n", key.row, format_value(key.value).c_str(), type.c_str());
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "dump: cannot write the output: %s\n", std::strerror(errno));
        return exit_bad_file;
    }
    return 0;
}

int run_build(const Subcommand& self, int argc, char** argv) {
    if (argc != 2) return usage_error(self, "takes a TEXT file and an OUT file");
    const char* text_path = argv[0];
    const char* out_path = argv[1];
    std::optional<std::vector<std::uint8_t>> text = read_file(text_path);
    if (!text) return exit_bad_file;
    const std::optional<std::vector<Keyframe>> keys =
        parse_track_text(text_path, std::string(text->begin(), text->end()));
    if (!keys) return exit_bad_file;
    const std::vector<std::uint8_t> bytes = encode_track_file(*keys);

    std::FILE* out = std::fopen(out_path, "wb");
    if (!out) {
        std::fprintf(stderr, "%s: cannot write: %s\n", out_path, std::strerror(errno));
        return exit_bad_file;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    const int error = errno;
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "%s: cannot write: %s\n", out_path,
                     std::strerror(written ? errno : error));
        // Never leave half a track file behind; but a device such as /dev/full is not ours to remove.
        std::error_code ignored;
        if (std::filesystem::is_regular_file(out_path, ignored)) std::remove(out_path);
        return exit_bad_file;
    }
    return 0;
}

int run_check(const Subcommand& self, int argc, char** argv) {
    if (argc < 1) return usage_error(self, "needs at least one FILE");
    int status = 0;
    for (int i = 0; i < argc; ++i) {
        std::optional<std::vector<std::uint8_t>> bytes = read_file(argv[i]);
        if (!bytes) {
            status = exit_bad_file;
            continue;
        }
        if (const std::optional<std::string> problem = track_file_check(*bytes)) {
            std::printf("%s: %s\n", argv[i], problem->c_str());
            status = exit_bad_file;
        }
    }
    std::fflush(stdout);
    return status;
}

int run_eval(const Subcommand& self, int argc, char** argv) {
    if (argc < 2) return usage_error(self, "needs a FILE and at least one ROW");
    std::vector<double> rows;
    for (int i = 1; i < argc; ++i) {
        char* end = nullptr;
        const double row = std::strtod(argv[i], &end);
        if (end == argv[i] || *end != '\0') {
            return usage_error(self,
                               ("ROW '" + std::string(argv[i]) + "' is not a number").c_str());
        }
        rows.push_back(row);
    }
    const char* path = argv[0];
    ValueTrack track;
    const int result = read_track_file(path, &track);
    if (result == track_read_unopenable) {
        std::fprintf(stderr, "%s: cannot open (%s); evaluating an empty track\n", path,
                     std::strerror(errno));
    } else if (result == track_read_refused) {
        std::optional<std::vector<std::uint8_t>> bytes = read_file(path, false);
        const std::optional<std::string> problem = bytes ? track_file_check(*bytes) : std::nullopt;
        std::fprintf(stderr, "%s: refused (%s); evaluating an empty track\n", path,
                     problem.value_or("it cannot be read").c_str());
    }
    for (double row : rows) std::printf("%.9g\n", static_cast<double>(track_value_at(&track, row)));
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "eval: cannot write the output: %s\n", std::strerror(errno));
        return exit_bad_file;
    }
    return 0;
}


bool parse_seconds(const char* text, double& seconds) {
    char* end = nullptr;
    seconds = std::strtod(text, &end);
    return end != text && *end == '\0' && std::fabs(seconds) <= 1e8;  // rows must fit 32 bits
}

bool parse_size(const std::string& text, int& width, int& height) {
    return tool_parse_size(text, width, height) && width >= 1 && height >= 1 && width <= plot_max_side &&
           height <= plot_max_side;
}

// The tempo named by a timeline text's tempo line, read by the
// timeline compiler; false after one line on stderr when the text is not a valid timeline.
bool read_timeline_tempo(const char* path, PlotRequest& request) {
    std::optional<std::vector<std::uint8_t>> text = read_file(path);
    if (!text) return false;
    CompiledTimeline timeline;
    TimelineMessage error;
    if (!compile_timeline(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()),
                          timeline, error)) {
        std::fprintf(stderr, "%s\n", timeline_message_at(path, error).c_str());
        return false;
    }
    request.tempo = timeline.tempo;
    return true;
}

// A waveform longer than this is drawn up to it: an hour of music is 80 MB of peaks.
constexpr double max_music_seconds = 3600;

int run_plot(const Subcommand& self, int argc, char** argv) {
    PlotRequest request;
    request.font_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const char* out_path = nullptr;
    const char* timeline_path = nullptr;
    const char* music_path = nullptr;
    bool options_done = false;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
            request.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_done = true;
            continue;
        }
        if (arg != "--from" && arg != "--to" && arg != "--size" && arg != "--bpm" &&
            arg != "--timeline" && arg != "--scale" && arg != "--music" && arg != "-o") {
            return usage_error(self, ("unknown option '" + arg + "'").c_str());
        }
        if (i + 1 >= argc) return usage_error(self, (arg + " needs a value").c_str());
        const char* value = argv[++i];
        if (arg == "--from" || arg == "--to") {
            double& seconds = arg == "--from" ? request.from : request.to;
            if (!parse_seconds(value, seconds)) {
                return usage_error(self, (arg + " '" + value +
                                          "' is not a number of seconds from -1e8 to 1e8").c_str());
            }
            (arg == "--from" ? request.has_from : request.has_to) = true;
        } else if (arg == "--size") {
            if (!parse_size(value, request.width, request.height)) {
                return usage_error(self, ("--size '" + std::string(value) +
                                          "' is not WIDTHxHEIGHT in pixels, each 1 to " +
                                          std::to_string(plot_max_side)).c_str());
            }
        } else if (arg == "--bpm") {
            const double beats_per_minute = parse_timeline_decimal(value).value_or(0);
            if (!(beats_per_minute > 0) || beats_per_minute > 100000) {
                return usage_error(self, ("--bpm '" + std::string(value) +
                                          "' is not a tempo above 0 and up to 100000").c_str());
            }
            tempo_map_start(request.tempo, 60.0 * rows_per_second / beats_per_minute, assumed_beats_per_bar, 0);
        } else if (arg == "--timeline") {
            timeline_path = value;
        } else if (arg == "--music") {
            music_path = value;
        } else if (arg == "--scale") {
            if (std::strcmp(value, "band") != 0 && std::strcmp(value, "lane") != 0)
                return usage_error(self, ("--scale '" + std::string(value) + "' is neither band nor lane").c_str());
            request.scale_by_band = std::strcmp(value, "band") == 0;
        } else {
            out_path = value;
        }
    }
    if (!out_path) return usage_error(self, "needs -o OUT.png");
    if (request.files.empty()) return usage_error(self, "needs at least one FILE");
    if (request.has_from && request.has_to && request.to <= request.from) {
        return usage_error(self, "--to must come after --from");
    }
    if (timeline_path && !request.tempo.sections.empty()) {
        return usage_error(self, "takes --bpm or --timeline, not both");
    }
    if (timeline_path && !read_timeline_tempo(timeline_path, request)) return exit_bad_file;
    Waveform music;
    if (music_path) {
        std::string error;
        if (!waveform_of_music_file(music_path, max_music_seconds, music, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return exit_bad_file;
        }
        request.music = &music;
        request.music_name = std::filesystem::path(music_path).filename().string();
    }

    Canvas canvas;
    std::vector<std::string> notes;
    std::string error;
    if (!plot_tracks(request, canvas, notes, error)) {
        return usage_error(self, error.c_str());
    }
    if (!write_png(canvas, out_path, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return exit_bad_file;
    }
    for (const std::string& note : notes) std::fprintf(stderr, "%s\n", note.c_str());
    return 0;
}

constexpr Subcommand subcommands[] = {
    {"dump", "dump FILE",
     "Prints the keys of track FILE as text, one key a line: row, value (%.9g) and\n"
     "interpolation (hold, linear, smooth, ease-in, or the type's number). A file the show\n"
     "would refuse is reported instead; one it reads but that is not well-formed is dumped\n"
     "with a warning on stderr.\n",
     run_dump},
    {"build", "build TEXT OUT",
     "Writes the keys in the track text TEXT to the track file OUT. One key a line:\n"
     "'row value interpolation' (easein is read as ease-in); '#' starts a comment; blank\n"
     "lines are ignored. Rows must strictly ascend. dump then build gives back a well-formed\n"
     "file byte for byte.\n",
     run_build},
    {"check", "check FILE...",
     "Validates each track file against the format: a 4-byte key count, then 9-byte keys,\n"
     "nothing after them, rows strictly ascending, types 0 to 3. Prints one line for each bad\n"
     "file, naming the fault with its key and byte offset. Exits 0 when all are good, 1 when\n"
     "any is bad.\n",
     run_check},
    {"eval", "eval FILE ROW...",
     "Reads FILE as the show does and prints its value at each ROW (a number, may be\n"
     "negative or fractional), one value a line, %.9g. A missing or malformed file evaluates\n"
     "as an empty track (0.0), as in the show, with a note on stderr.\n",
     run_eval},
    {"plot",
     "plot [--from S] [--to S] [--size WxH] [--bpm N | --timeline TEXT] [--scale band] [--music MP3] -o OUT.png "
     "FILE...",
     "Draws the track FILEs into the PNG OUT, one lane a file in the order given, as the show\n"
     "evaluates them: the curve, a dot a key, and the range of values. A file named like the\n"
     "scene track (sync_scene.track) is drawn as bands of the scenes, repeated faintly behind\n"
     "every lane, and each parameter lane (sync_track1.track ..) names its parameter in each\n"
     "scene, and a picture parameter's keys by the picture's name. Missing or refused files are\n"
     "empty lanes with a note, also printed on stderr.\n"
     "  --from S, --to S  the window in seconds (default: 0 or the first key to the last key)\n"
     "  --size WxH        the picture's size (default 1600 wide, 110 pixels a lane)\n"
     "  --bpm N           draw bars and beats at N beats a minute, 4 beats a bar\n"
     "  --timeline TEXT   take the tempo from the 'tempo' line of a timeline text\n"
     "  --scale band      scale each scene's stretch of a lane on its own, its range written in\n"
     "                    it (default: lane, one scale a lane)\n"
     "  --music MP3       draw the music's waveform as a lane above the others (its first hour)\n"
     "NaN is marked in red under its lane; infinite values are clipped at the lane's edge.\n",
     run_plot},
};

std::string usage_text() {
    std::string text = "usage: zeppelund-tracks SUBCOMMAND ARGS...\n\nsubcommands:\n";
    for (const Subcommand& s : subcommands) text += std::string("  ") + s.usage + "\n";
    return text + "\n'zeppelund-tracks help SUBCOMMAND' describes one of them.\n";
}

const Subcommand* find_subcommand(std::string_view name) {
    for (const Subcommand& s : subcommands) {
        if (name == s.name) return &s;
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string usage = usage_text();
    const ToolUsage tool{"zeppelund-tracks", usage.c_str()};
    if (argc < 2) return tool_usage_mistake(tool, "needs a SUBCOMMAND");
    const std::string_view command = argv[1];
    if (tool_wants_help(2, argv) || (command == "help" && argc == 2)) return tool_help(tool);
    if (command == "help") {
        if (argc > 3) return tool_usage_mistake(tool, "help takes one SUBCOMMAND");
        const Subcommand* s = find_subcommand(argv[2]);
        if (!s) return tool_usage_mistake(tool, std::string("help: no subcommand '") + argv[2] + "'");
        std::printf("usage: zeppelund-tracks %s\n\n%s", s->usage, s->help);
        return 0;
    }
    const Subcommand* s = find_subcommand(command);
    if (!s) return tool_usage_mistake(tool, std::string("unknown subcommand '") + argv[1] + "'");
    if (tool_wants_help(argc - 1, argv + 1)) {
        std::printf("usage: zeppelund-tracks %s\n\n%s", s->usage, s->help);
        return 0;
    }
    // The plot reads its own options; the others take none, so an option-like word is a mistake,
    // never a file's name.
    if (s->run != run_plot) {
        for (int i = 2; i < argc; ++i)
            if (tool_is_option(argv[i])) return usage_error(*s, (std::string("unknown option '") + argv[i] + "'").c_str());
    }
    return s->run(*s, argc - 2, argv + 2);
}
