// zeppelund-tracks: the track file tool for show authors. Turns track files into text and back,
// validates them, evaluates them through the reader the show uses, and plots them. Single-threaded; every
// failure is one line on stderr and a non-zero exit (1: a file is bad or cannot be read or
// written; 2: wrong arguments).
// The track text is read and written by track_text.h.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_read.h"
#include "platform/file_save.h"
#include "timeline/track_catalogue.h"
#include "timeline/track_file.h"
#include "timeline/value_tracks.h"
#include "tools/show_timeline/timeline_compiler.h"
#include "tools/tool_args/tool_args.h"
#include "tools/tracks/track_plot.h"
#include "tools/tracks/track_text.h"

namespace {

constexpr int exit_bad_file = 1;

// What the plot's options set.
struct PlotOptions {
    // --size and --scale write straight into the request; run_plot fills in the rest from the
    // fields below once all the options have been read.
    PlotRequest request;
    std::string out_path;
    std::string timeline_path;
    std::string music_path;
    // Optional, so that an option left out can be told from one given as 0.
    std::optional<double> from, to, beats_per_minute;
};

// Each subcommand reads its words (the FILEs, ROWs) as operands after the options in its table.
struct Subcommand {
    const char* name;
    const char* operands;  // its usage after "zeppelund-tracks NAME"
    const char* summary;   // its line in the tool's help
    const char* help;
    // words holds the operands only, and plot is the same object the options were bound to. The
    // result becomes the exit status of the process.
    int (*run)(const ToolCommandLine& line, const std::vector<std::string>& words, PlotOptions& plot);
    std::vector<ToolOption> (*options)(PlotOptions& plot);  // nullptr: it takes none
};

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
    // Wrapping the bytes in a stream lets the show's reader work on the very bytes that were
    // checked, without opening the file again. The stream uses the vector's memory, so bytes must
    // not change or go away before fclose.
    std::FILE* stream = fmemopen(bytes.data(), bytes.size(), "rb");
    if (!stream) return track_read_unopenable;
    const int result = read_track_stream(stream, track);
    std::fclose(stream);
    return result;
}

// Two judgements are combined here: track_file_check applies the format, and load_track tells
// whether the show accepts the file. A refusal ends the dump, while a fault the reader tolerates
// is only a warning and the keys are still printed.
int run_dump(const ToolCommandLine& line, const std::vector<std::string>& words, PlotOptions&) {
    if (words.size() != 1) return tool_usage_mistake(line, "takes exactly one FILE");
    const char* path = words[0].c_str();
    std::optional<std::vector<std::uint8_t>> bytes = read_file(path);
    if (!bytes) return exit_bad_file;
    const std::optional<std::string> problem = track_file_check(*bytes);
    ValueTrack track;
    if (load_track(*bytes, &track) != track_read_ok) {
        // The reader's result decides and the check only supplies the wording, so there is a
        // fallback for a refusal the check cannot explain.
        std::fprintf(stderr, "%s: %s\n", path, problem.value_or("the reader refuses it").c_str());
        return exit_bad_file;
    }
    if (problem) std::fprintf(stderr, "%s: warning: %s\n", path, problem->c_str());
    const std::string text = track_text_write(track.keys);
    std::fwrite(text.data(), 1, text.size(), stdout);
    // stdout is buffered, so a full disk or a closed pipe may show up only at the flush; ferror
    // also catches a failure in an earlier write. Without this test a cut-off dump would exit with
    // 0.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "dump: cannot write the output: %s\n", std::strerror(errno));
        return exit_bad_file;
    }
    return 0;
}

// The text is parsed to its end before OUT is touched, so a mistake on any line leaves an existing
// OUT as it was.
int run_build(const ToolCommandLine& line, const std::vector<std::string>& words, PlotOptions&) {
    if (words.size() != 2) return tool_usage_mistake(line, "takes a TEXT file and an OUT file");
    const char* text_path = words[0].c_str();
    const char* out_path = words[1].c_str();
    std::optional<std::vector<std::uint8_t>> text = read_file(text_path);
    if (!text) return exit_bad_file;
    std::string error;
    const std::optional<std::vector<Keyframe>> keys =
        track_text_read(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()), error);
    if (!keys) {
        // error already begins with the line number, so the message comes out as "keys.txt:12: row
        // ...", with the line right after the file name.
        std::fprintf(stderr, "%s:%s\n", text_path, error.c_str());
        return exit_bad_file;
    }
    const std::vector<std::uint8_t> bytes = encode_track_file(*keys);
    if (!file_save(out_path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return exit_bad_file;
    }
    return 0;
}

// A bad file does not stop the loop: the files after it are still checked, and status keeps the
// failure once it is set. Faults in the format go to stdout as the command's result, while a file
// that cannot be read is reported on stderr by read_file.
int run_check(const ToolCommandLine& line, const std::vector<std::string>& words, PlotOptions&) {
    if (words.empty()) return tool_usage_mistake(line, "needs at least one FILE");
    int status = 0;
    for (const std::string& word : words) {
        std::optional<std::vector<std::uint8_t>> bytes = read_file(word.c_str());
        if (!bytes) {
            status = exit_bad_file;
            continue;
        }
        if (const std::optional<std::string> problem = track_file_check(*bytes)) {
            std::printf("%s: %s\n", word.c_str(), problem->c_str());
            status = exit_bad_file;
        }
    }
    std::fflush(stdout);
    return status;
}

// All the ROWs are parsed before the file is opened, so a mistyped one is reported without
// printing any values.
int run_eval(const ToolCommandLine& line, const std::vector<std::string>& words, PlotOptions&) {
    if (words.size() < 2) return tool_usage_mistake(line, "needs a FILE and at least one ROW");
    std::vector<double> rows;
    constexpr ToolDecimal any_row;
    for (std::size_t i = 1; i < words.size(); ++i) {
        double row = 0;
        if (!tool_parse_decimal(words[i], any_row, row))
            return tool_usage_mistake(line, "ROW " + words[i] + ": " + tool_expected(any_row));
        rows.push_back(row);
    }
    const char* path = words[0].c_str();
    ValueTrack track;
    // Neither failure ends the command. The track is then evaluated as empty, one value is still
    // printed for each ROW, and the exit status stays 0.
    const int result = read_track_file(path, &track);
    if (result == track_read_unopenable) {
        // errno is left over from the failed open, so no call that may change it can be put
        // between the two.
        std::fprintf(stderr, "%s: cannot open (%s); evaluating an empty track\n", path,
                     std::strerror(errno));
    } else if (result == track_read_refused) {
        // The reader says only that it refused the file, so the bytes are read again to find the
        // reason. read_file is told to keep quiet because the line below already reports the
        // failure.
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
    // The tempo is assigned only after the whole text has compiled, so a failed read leaves the
    // request's tempo alone.
    request.tempo = timeline.tempo;
    return true;
}

// A waveform longer than this is drawn up to it: an hour of music is 80 MB of peaks.
constexpr double max_music_seconds = 3600;

// The --scale handler keeps a reference to o.request, so o must stay in place for as long as the
// returned table is used; main holds both until the command ends.
std::vector<ToolOption> plot_options(PlotOptions& o) {
    PlotRequest& r = o.request;
    constexpr ToolDecimal seconds{"seconds", -1e8, 1e8};  // rows must fit 32 bits
    return {
        tool_decimal("--from", "S", o.from, seconds, "the window's start in seconds (default 0 or the first key)"),
        tool_decimal("--to", "S", o.to, seconds, "the window's end in seconds (default the last key)"),
        tool_size("--size", r.width, r.height, {1, 1, plot_max_side, plot_max_side},
                  "the picture's size (default 1600 wide, 110 pixels a lane)"),
        tool_decimal("--bpm", "N", o.beats_per_minute, {"beats a minute", 0, 100000, true},
                     "draw bars and beats at N beats a minute, 4 beats a bar"),
        tool_text("--timeline", "TEXT", o.timeline_path, "take the tempo from the 'tempo' line of a timeline text"),
        {"--scale", "band", "scale each scene's stretch of a lane on its own, its range written in it\n"
                            "(default: lane, one scale a lane)",
         [&r](const char* value) {
             // The word is checked before anything is assigned, so a wrong one leaves the setting
             // alone. "lane" assigns false rather than doing nothing, and so undoes an earlier
             // "band".
             if (std::strcmp(value, "band") != 0 && std::strcmp(value, "lane") != 0) return std::string("expected band or lane");
             r.scale_by_band = std::strcmp(value, "band") == 0;
             return std::string();
         }},
        tool_text("--music", "MP3", o.music_path, "draw the music's waveform as a lane above the others (its first hour)"),
        tool_text("-o", "OUT.png", o.out_path, "the picture to write"),
    };
}

// Steps run from cheap to costly: the arguments are checked first, then the tempo is read, then
// the music is decoded, and only then is the plot drawn and saved. A mistake in the arguments is
// thus reported before any file is read, and OUT is written only once the drawing has succeeded.
int run_plot(const ToolCommandLine& line, const std::vector<std::string>& words, PlotOptions& plot) {
    PlotRequest& request = plot.request;
    request.font_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    request.files = words;
    if (plot.out_path.empty()) return tool_usage_mistake(line, "needs -o OUT.png");
    if (request.files.empty()) return tool_usage_mistake(line, "needs at least one FILE");
    // The flags tell the plot whether a bound was asked for; the 0 stored for a missing one is
    // only a filler. With --to 30 alone, has_from is false and from is 0.
    request.has_from = plot.from.has_value();
    request.has_to = plot.to.has_value();
    request.from = plot.from.value_or(0);
    request.to = plot.to.value_or(0);
    // This can be judged only when both ends are given, since a missing end may depend on the keys
    // in the files. Equal ends are refused too, as the window would have no length.
    if (plot.from && plot.to && *plot.to <= *plot.from) return tool_usage_mistake(line, "--to must come after --from");
    // Both options set request.tempo, so with both given the later assignment would silently win.
    if (!plot.timeline_path.empty() && plot.beats_per_minute) {
        return tool_usage_mistake(line, "takes --bpm or --timeline, not both");
    }
    // 60 / N is the length of a beat in seconds, and multiplying by rows_per_second turns it into
    // rows: at 120 beats a minute a beat is 0.5 seconds, so half of rows_per_second.
    if (plot.beats_per_minute)
        tempo_map_start(request.tempo, 60.0 * rows_per_second / *plot.beats_per_minute, assumed_beats_per_bar, 0);
    if (!plot.timeline_path.empty() && !read_timeline_tempo(plot.timeline_path.c_str(), request)) return exit_bad_file;
    // Declared outside the block because request.music points at it while plot_tracks runs. The
    // pointer must not be used after this function returns.
    Waveform music;
    if (!plot.music_path.empty()) {
        std::string error;
        if (!waveform_of_music_file(plot.music_path.c_str(), max_music_seconds, music, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return exit_bad_file;
        }
        request.music = &music;
        request.music_name = std::filesystem::path(plot.music_path).filename().string();
    }

    Canvas canvas;
    std::vector<std::string> notes;
    std::string error;
    if (!plot_tracks(request, canvas, notes, error)) {
        // plot_tracks fails only over the request itself, such as a size too small for the lanes,
        // so its error is reported as a wrong argument and not as a bad file.
        return tool_usage_mistake(line, error);
    }
    if (!write_png(canvas, plot.out_path.c_str(), error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return exit_bad_file;
    }
    // Notes about missing or refused files are printed once the picture is saved, and they do not
    // change the exit status.
    for (const std::string& note : notes) std::fprintf(stderr, "%s\n", note.c_str());
    return 0;
}

// main finds the command to run in this table, and both the tool's help and each command's own
// help are built from it. A new row is therefore enough to add a subcommand, and the order of rows
// is the order in the help.
const Subcommand subcommands[] = {
    {"dump", "FILE", "print the keys of a track file as text",
     "Prints the keys of track FILE as text, one key a line: row, value (%.9g) and\n"
     "interpolation (hold, linear, smooth, ease-in, or the type's number). A file the show\n"
     "would refuse is reported instead; one it reads but that is not well-formed is dumped\n"
     "with a warning on stderr.\n",
     run_dump, nullptr},
    {"build", "TEXT OUT", "write the keys of a track text into a track file",
     "Writes the keys in the track text TEXT to the track file OUT. One key a line:\n"
     "'row value interpolation' (easein is read as ease-in); '#' starts a comment; blank\n"
     "lines are ignored. Rows must strictly ascend. dump then build gives back a well-formed\n"
     "file byte for byte.\n",
     run_build, nullptr},
    {"check", "FILE...", "check track files against the format",
     "Validates each track file against the format: a 4-byte key count, then 9-byte keys,\n"
     "nothing after them, rows strictly ascending, types 0 to 3. Prints one line for each bad\n"
     "file, naming the fault with its key and byte offset. Exits 0 when all are good, 1 when\n"
     "any is bad.\n",
     run_check, nullptr},
    {"eval", "FILE ROW...", "the values of a track at rows, as the show reads it",
     "Reads FILE as the show does and prints its value at each ROW (a number, may be\n"
     "negative or fractional), one value a line, %.9g. A missing or malformed file evaluates\n"
     "as an empty track (0.0), as in the show, with a note on stderr.\n",
     run_eval, nullptr},
    {"plot", "[OPTIONS] -o OUT.png FILE...", "draw track files into a PNG",
     "Draws the track FILEs into the PNG OUT, one lane a file in the order given, as the show\n"
     "evaluates them: the curve, a dot a key, and the range of values. A file named like the\n"
     "scene track (sync_scene.track) is drawn as bands of the scenes, repeated faintly behind\n"
     "every lane, and each parameter lane (sync_track1.track ..) names its parameter in each\n"
     "scene, and a picture parameter's keys by the picture's name. Missing or refused files are\n"
     "empty lanes with a note, also printed on stderr.\n"
     "NaN is marked in red under its lane; infinite values are clipped at the lane's edge.\n",
     run_plot, plot_options},
};

// The subcommand's table, bound to plot's options when it takes them.
ToolCommandLine subcommand_line(const Subcommand& s, PlotOptions& plot, std::string& tool) {
    // The name is built in the caller's string, not in a local one, so that the characters passed
    // on through c_str() outlive this call. The caller must keep that string unchanged while it
    // uses the result.
    tool = std::string("zeppelund-tracks ") + s.name;
    return {tool.c_str(), {s.operands}, s.options ? s.options(plot) : std::vector<ToolOption>{}, s.help};
}

ToolCommandLine tool_line() {
    std::string notes = "subcommands:\n";
    for (const Subcommand& s : subcommands) {
        const std::string head = std::string("  ") + s.name + " " + s.operands;
        // Pads the heads so that the summaries line up at column 36: "  dump FILE" has 11
        // characters and gets 25 blanks. A head of 34 or more gets two blanks instead, as plot's
        // 35 do, which also keeps the unsigned subtraction from wrapping.
        notes += head + std::string(head.size() < 34 ? 36 - head.size() : 2, ' ') + s.summary + "\n";
    }
    return {"zeppelund-tracks", {"SUBCOMMAND ARGS..."}, {},
            notes + "\n'zeppelund-tracks help SUBCOMMAND' describes one of them.\n"};
}

// The name must match in full; abbreviations are not accepted. The pointer leads into the static
// table, so it stays valid for the whole run, and it is null when nothing matches.
const Subcommand* find_subcommand(std::string_view name) {
    for (const Subcommand& s : subcommands) {
        if (name == s.name) return &s;
    }
    return nullptr;
}

}  // namespace

// Help is dealt with first, then a stray option, then the subcommand. plot and name are declared
// here because the command line built from them is still in use while the subcommand runs.
int main(int argc, char** argv) {
    const ToolCommandLine tool = tool_line();
    if (argc < 2) return tool_usage_mistake(tool, "needs a SUBCOMMAND");
    const std::string_view command = argv[1];
    PlotOptions plot;
    std::string name;
    if (command == "--help" || command == "-h" || (command == "help" && argc == 2)) {
        std::fputs(tool_help_text(tool).c_str(), stdout);
        return 0;
    }
    // "help" on its own was answered above, so argc is at least 3 here and argv[2] exists.
    if (command == "help") {
        if (argc > 3) return tool_usage_mistake(tool, "help takes one SUBCOMMAND");
        const Subcommand* s = find_subcommand(argv[2]);
        if (!s) return tool_usage_mistake(tool, std::string("help: no subcommand '") + argv[2] + "'");
        std::fputs(tool_help_text(subcommand_line(*s, plot, name)).c_str(), stdout);
        return 0;
    }
    // An option in the subcommand's place gets its own message; without this test it would be
    // reported as an unknown subcommand.
    if (tool_is_option(argv[1])) return tool_usage_mistake(tool, std::string("unknown option '") + argv[1] + "'");
    const Subcommand* s = find_subcommand(command);
    if (!s) return tool_usage_mistake(tool, std::string("unknown subcommand '") + argv[1] + "'");
    const ToolCommandLine line = subcommand_line(*s, plot, name);
    std::vector<std::string> words;
    // Shifting by one puts the subcommand's name where a program's name usually stands, so its
    // options and operands follow it. A status that comes back ends the run at once; otherwise
    // words has been filled for the command.
    if (const std::optional<int> status = tool_read_command_line(line, argc - 1, argv + 1, words)) return *status;
    return s->run(line, words, plot);
}
