// zeppelund-music-trim: writes a show's music cut short after the show's end (music_trim.h), for
// the web page, which downloads the music whole before it plays. The end is the first scene key
// that ends the show, in the show's res/ track; a show that never ends keeps its music whole.
// Prints one line on what it did. Exit status: 0 done, 1 a file that cannot be read, does not
// decode or cannot be written, 2 a usage mistake.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/file_read.h"
#include "platform/file_save.h"
#include "scenes/scene_catalogue.h"
#include "timeline/track_catalogue.h"
#include "timeline/value_tracks.h"
#include "tools/music_trim/music_trim.h"
#include "tools/tool_args/tool_args.h"

namespace {

constexpr char about[] =
    "writes the music of SHOW_FOLDER/res/ into OUT_FOLDER under its name, cut just after the show's\n"
    "end (the first scene key that ends it in SHOW_FOLDER/res/sync_scene.track): MP3 at a frame's\n"
    "boundary, Ogg Vorbis at a page's, WAV exactly; whole when the show never ends or ends after\n"
    "the music; nothing when the show has no music\n";

int fail(const std::string& message) {
    std::fprintf(stderr, "zeppelund-music-trim: %s\n", message.c_str());
    return 1;
}

std::string megabytes(std::size_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const ToolCommandLine line{"zeppelund-music-trim", {"SHOW_FOLDER OUT_FOLDER"}, {}, about};
    std::vector<std::string> operands;
    if (const std::optional<int> status = tool_read_command_line(line, argc, argv, operands)) return *status;
    if (operands.size() != 2) return tool_usage_mistake(line, "takes a SHOW_FOLDER and an OUT_FOLDER");
    const std::filesystem::path folder = operands[0];
    const std::string music = (folder / music_file_path).string();
    const std::string output = (std::filesystem::path(operands[1]) / music_file_name).string();
    std::string why;
    if (file_problem(music.c_str()) == "missing") {
        std::printf("music: none, the show is silent\n");
        return 0;
    }
    const auto bytes = file_read_whole(music.c_str(), why);
    if (!bytes) return fail(music + ": " + why);

    ValueTrack scene_track;
    const std::string track = (folder / "res" / track_file_name(scene_track_index)).string();
    read_track_file(track.c_str(), &scene_track);  // a missing or refused track never ends the show, as in the show
    const double end_row = show_end_row(scene_track.keys);
    MusicCut cut;
    if (end_row < 0) {
        cut.bytes = *bytes;
        cut.how = "kept whole: the show never ends";
    } else if (!music_cut_after(*bytes, end_row / rows_per_second, cut, why)) {
        return fail(music + ": " + why);
    }

    if (!file_save(output, std::string_view(reinterpret_cast<const char*>(cut.bytes.data()), cut.bytes.size()), why)) {
        return fail(why);
    }
    if (cut.seconds >= 0) {
        std::printf("music: cut %s at %.2f s, just after the show's end at %.2f s: %s -> %s\n", cut.how.c_str(),
                    cut.seconds, end_row / rows_per_second, megabytes(bytes->size()).c_str(),
                    megabytes(cut.bytes.size()).c_str());
    } else {
        std::printf("music: %s (%s)\n", cut.how.c_str(), megabytes(cut.bytes.size()).c_str());
    }
    return 0;
}
