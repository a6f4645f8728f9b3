// zeppelund-timeline: compiles a timeline text into the seven track files of the show, prints the
// reference of scenes, parameters and pictures, or checks a show folder (usage below).
// Compiling writes the track catalogue's files, <folder>/sync_scene.track .. sync_track6.track,
// and prints where the show ends; when the folder holds the show's music, an end past it is
// warned. --update does the same for a show folder, only when its tracks are out of date. Exit status: 0 done (or the check found no error), 1 a bad timeline, a failed write or
// a check that found errors, 2 a usage mistake. Messages on stderr, results on stdout.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/file_read.h"
#include "scenes/scene_catalogue.h"
#include "tools/show_timeline/show_check.h"
#include "tools/show_timeline/show_reference.h"
#include "tools/show_timeline/timeline_compiler.h"
#include "tools/show_timeline/track_writer.h"
#include "tools/tool_args/tool_args.h"

namespace {

constexpr char usage_text[] =
    "usage: zeppelund-timeline TIMELINE.txt OUT_FOLDER   compile the timeline into OUT_FOLDER/sync_*.track\n"
    "       zeppelund-timeline --check SHOW_FOLDER [--timeline FILE]\n"
    "                                                    check the music, pictures and tracks of SHOW_FOLDER/res/\n"
    "                                                    against FILE or SHOW_FOLDER/timeline.txt when there is one\n"
    "       zeppelund-timeline --update SHOW_FOLDER      compile SHOW_FOLDER/timeline.txt into SHOW_FOLDER/res/ when\n"
    "                                                    the tracks there are not what it compiles to (as W does)\n"
    "       zeppelund-timeline --reference               the scenes, their parameters, the pictures, the syntax\n"
    "       zeppelund-timeline --help                    this text\n";

constexpr ToolUsage tool{"zeppelund-timeline", usage_text};

void print_at_line(const char* path, const char* kind, const TimelineMessage& message) {
    std::fprintf(stderr, "%s\n", timeline_message_at(path, message, kind).c_str());
}

int compile(const char* text_path, const char* out_folder) {
    std::string why;
    const auto bytes = file_read_whole(text_path, why);
    if (!bytes) {
        std::fprintf(stderr, "%s: %s\n", text_path, why.c_str());
        return 1;
    }
    const std::string text(bytes->begin(), bytes->end());
    CompiledTimeline timeline;
    TimelineMessage mistake;
    if (!compile_timeline(text, timeline, mistake)) {
        print_at_line(text_path, "", mistake);
        return 1;
    }
    for (const TimelineMessage& note : timeline.notes) print_at_line(text_path, "note: ", note);
    for (const TimelineMessage& warning : timeline.warnings) print_at_line(text_path, "warning: ", warning);
    std::string error;
    if (!write_timeline_tracks(timeline, out_folder, error)) {
        std::fprintf(stderr, "zeppelund-timeline: %s\n", error.c_str());
        return 1;
    }
    std::size_t key_count = 0;
    for (const std::vector<Keyframe>& keys : timeline.tracks) key_count += keys.size();
    const Keyframe& last_scene = timeline.tracks[0].back();
    std::printf("timeline: %zu keys; the scene track ends on %g at row %d (%.2f s)\n", key_count,
                static_cast<double>(last_scene.value), last_scene.row, last_scene.row / rows_per_second);

    // The music beside the tracks (OUT_FOLDER is the show's res/, by its file name) tells whether
    // the end comes after it.
    const std::string music = std::string(out_folder) + "/" + std::filesystem::path(music_file_path).filename().string();
    if (const auto end_row = static_cast<std::int64_t>(show_end_row(timeline.tracks[scene_track_index]));
        end_row >= 0 && std::filesystem::is_regular_file(music)) {
        const double end_seconds = static_cast<double>(end_row) / rows_per_second;
        const double music_seconds = show_music_seconds(music);
        if (music_seconds >= 0 && end_seconds > music_seconds + 0.5 / rows_per_second) {
            std::fprintf(stderr,
                         "%s: warning: the show ends at %.2f s (row %lld), %.2f s after the music (%.2f s, %s): the "
                         "rest is silent\n",
                         text_path, end_seconds, static_cast<long long>(end_row), end_seconds - music_seconds,
                         music_seconds, music.c_str());
        }
    }
    return 0;
}

int check(const char* folder, const char* timeline) {
    if (!std::filesystem::is_directory(folder)) {
        const std::string problem = file_problem(folder);
        std::fprintf(stderr, "zeppelund-timeline: %s is not a folder%s%s\n", folder, problem.empty() ? "" : ": ",
                     problem.empty() ? "" : problem.c_str());
        return 1;
    }
    const ShowCheck result = check_show_folder(folder, timeline);
    int errors = 0, warnings = 0;
    for (const ShowFinding& f : result.findings) {
        const char* kind = f.kind == ShowFinding::Kind::error ? "error: " : f.kind == ShowFinding::Kind::warning ? "warning: " : "";
        errors += f.kind == ShowFinding::Kind::error;
        warnings += f.kind == ShowFinding::Kind::warning;
        std::printf("%s: %s%s\n", f.file.c_str(), kind, f.text.c_str());
    }
    std::printf("%s: %s: %d error%s, %d warning%s\n", folder,
                errors ? "the show will not play as made" : warnings ? "plays, with warnings" : "ready to play", errors,
                errors == 1 ? "" : "s", warnings, warnings == 1 ? "" : "s");
    return errors ? 1 : 0;
}

// Status 1 when the show must not go out as it is (the scripts that publish one stop on it).
int update(const char* folder) {
    if (!std::filesystem::is_directory(std::filesystem::path(folder) / "res")) {
        std::fprintf(stderr, "zeppelund-timeline: %s holds no res/ folder\n", folder);
        return 1;
    }
    const ShowTracksUpdate result = update_show_tracks(folder, true);
    if (!result.message.empty()) std::fprintf(stderr, "%s: %s\n", result.ok ? folder : "zeppelund-timeline", result.message.c_str());
    return result.ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (tool_wants_help(argc, argv)) return tool_help(tool);
    if (argc >= 2 && std::strcmp(argv[1], "--reference") == 0) {
        if (argc != 2) return tool_usage_mistake(tool, "--reference takes nothing more");
        std::fputs(show_reference().c_str(), stdout);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--check") == 0) {
        const bool with_timeline = argc == 5 && std::strcmp(argv[3], "--timeline") == 0 && !tool_is_option(argv[4]);
        if ((argc != 3 && !with_timeline) || tool_is_option(argv[2]))
            return tool_usage_mistake(tool, "--check takes one SHOW_FOLDER, and --timeline FILE after it");
        return check(argv[2], with_timeline ? argv[4] : "");
    }
    if (argc >= 2 && std::strcmp(argv[1], "--update") == 0) {
        if (argc != 3 || tool_is_option(argv[2])) return tool_usage_mistake(tool, "--update takes one SHOW_FOLDER");
        return update(argv[2]);
    }
    for (int i = 1; i < argc; ++i)
        if (tool_is_option(argv[i])) return tool_usage_mistake(tool, std::string("unknown option '") + argv[i] + "'");
    if (argc != 3) return tool_usage_mistake(tool, "takes a TIMELINE.txt and an OUT_FOLDER");
    return compile(argv[1], argv[2]);
}
