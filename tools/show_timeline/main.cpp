// zeppelund-timeline: compiles a timeline text into the seven track files of the show, prints the
// reference of scenes, parameters and pictures, checks a show folder, or finds the tempo lines of
// a piece of music (its --help below).
// Compiling writes the track catalogue's files, <folder>/sync_scene.track .. sync_track6.track,
// and prints where the show ends; when the folder holds the show's music, an end past it is
// warned. --update does the same for a show folder, only when its tracks are out of date. Exit status: 0 done (or the check found no error), 1 a bad timeline, a failed write or
// a check that found errors, 2 a usage mistake. Messages on stderr, results on stdout.
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/file_read.h"
#include "platform/file_save.h"
#include "scenes/scene_catalogue.h"
#include "tools/show_timeline/show_check.h"
#include "tools/show_timeline/show_reference.h"
#include "tools/show_timeline/timeline_compiler.h"
#include "tools/show_timeline/timeline_edit.h"
#include "tools/show_timeline/track_writer.h"
#include "tools/tempo_detection/tempo_detection.h"
#include "tools/tempo_detection/tempo_lines.h"
#include "tools/tool_args/tool_args.h"

namespace {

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

// An empty timeline lets check_show_folder look for the folder's own timeline.txt. The folder is
// tested first, because a mistyped path would otherwise come back as a list of missing files.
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
    // Errors outrank warnings in the verdict, and they alone make the status 1: no errors and 2
    // warnings print 'plays, with warnings: 0 errors, 2 warnings' and return 0.
    std::printf("%s: %s: %d error%s, %d warning%s\n", folder,
                errors ? "the show will not play as made" : warnings ? "plays, with warnings" : "ready to play", errors,
                errors == 1 ? "" : "s", warnings, warnings == 1 ? "" : "s");
    return errors ? 1 : 0;
}

// The tempo lines of a piece of music on stdout; with a timeline, also written into it in place
// of its own tempo lines, every other byte kept.
int tempo(const char* music, const char* timeline_path) {
    TempoDetection detection;
    std::string error;
    // The timeline first: a file that cannot be read is told before the music is analysed.
    std::string text;
    if (*timeline_path) {
        const auto bytes = file_read_whole(timeline_path, error);
        if (!bytes) {
            std::fprintf(stderr, "%s: %s\n", timeline_path, error.c_str());
            return 1;
        }
        text.assign(bytes->begin(), bytes->end());
    }
    if (!tempo_detect_music_file(music, detection, error)) {
        std::fprintf(stderr, "zeppelund-timeline: %s\n", error.c_str());
        return 1;
    }
    const std::vector<std::string> lines = tempo_lines(detection);
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
    for (const std::string& line : tempo_comment_lines(detection)) std::printf("%s\n", line.c_str());
    if (lines.empty()) {
        std::fprintf(stderr, "zeppelund-timeline: %s: no tempo found: %s\n", music, detection.why_not.c_str());
        return 1;
    }
    if (!*timeline_path) return 0;
    const TimelineEditResult edited = edit_timeline_tempo(text, lines);
    if (!edited.done) {
        std::fprintf(stderr, "%s: the tempo lines are not written: %s\n", timeline_path, edited.refusal.c_str());
        return 1;
    }
    if (edited.text == text) {
        std::printf("%s: its tempo lines are these already\n", timeline_path);
        return 0;
    }
    if (!file_save(timeline_path, edited.text, error)) {
        std::fprintf(stderr, "zeppelund-timeline: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s:%d: the tempo lines written\n", timeline_path, edited.line);
    return 0;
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
    std::string check_folder, update_folder, tempo_music, timeline;
    bool reference = false;
    const ToolCommandLine line{
        "zeppelund-timeline",
        {"TIMELINE.txt OUT_FOLDER", "--check SHOW_FOLDER [--timeline FILE]", "--update SHOW_FOLDER",
         "--tempo MUSIC [--timeline FILE]", "--reference"},
        {
            tool_text("--check", "SHOW_FOLDER", check_folder,
                      "check the music, pictures and tracks of SHOW_FOLDER/res/ against FILE\n"
                      "or SHOW_FOLDER/timeline.txt when there is one"),
            tool_text("--update", "SHOW_FOLDER", update_folder,
                      "compile SHOW_FOLDER/timeline.txt into SHOW_FOLDER/res/ when the tracks\n"
                      "there are not what it compiles to (as W does)"),
            tool_text("--tempo", "MUSIC", tempo_music,
                      "the tempo lines of MUSIC (MP3, WAV, Ogg Vorbis) as a timeline writes\n"
                      "them, then '#' lines: how sure each is, where the beat is not steady;\n"
                      "with --timeline, FILE's tempo lines become these"),
            tool_text("--timeline", "FILE", timeline, "the timeline text --check and --tempo take"),
            tool_flag("--reference", reference, "the scenes, their parameters, the pictures, the syntax"),
        },
        "TIMELINE.txt OUT_FOLDER: compiles the timeline into OUT_FOLDER/sync_*.track\n"};
    std::vector<std::string> operands;
    if (const std::optional<int> status = tool_read_command_line(line, argc, argv, operands)) return *status;
    const int modes = !check_folder.empty() + !update_folder.empty() + !tempo_music.empty() + reference;
    if (modes > 1) return tool_usage_mistake(line, "give one of --check, --update, --tempo and --reference");
    if (reference) {
        if (!operands.empty() || !timeline.empty()) return tool_usage_mistake(line, "--reference takes nothing more");
        std::fputs(show_reference().c_str(), stdout);
        return tool_output_status(line.tool, 0);
    }
    if (!check_folder.empty()) {
        if (!operands.empty()) return tool_usage_mistake(line, "--check takes one SHOW_FOLDER, and --timeline FILE");
        return tool_output_status(line.tool, check(check_folder.c_str(), timeline.c_str()));
    }
    if (!tempo_music.empty()) {
        if (!operands.empty()) return tool_usage_mistake(line, "--tempo takes one MUSIC file, and --timeline FILE");
        return tempo(tempo_music.c_str(), timeline.c_str());
    }
    if (!update_folder.empty()) {
        if (!timeline.empty()) return tool_usage_mistake(line, "--timeline goes with --check or --tempo");
        if (!operands.empty()) return tool_usage_mistake(line, "--update takes one SHOW_FOLDER");
        return update(update_folder.c_str());
    }
    if (!timeline.empty()) return tool_usage_mistake(line, "--timeline goes with --check or --tempo");
    if (operands.size() != 2) return tool_usage_mistake(line, "takes a TIMELINE.txt and an OUT_FOLDER");
    return tool_output_status(line.tool, compile(operands[0].c_str(), operands[1].c_str()));
}
