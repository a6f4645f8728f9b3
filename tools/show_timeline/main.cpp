// zeppelund-timeline: compiles a timeline text into the seven track files of the show.
// Usage: zeppelund-timeline <timeline.txt> <output folder>
// Writes the track catalogue's files, <folder>/sync_scene.track .. sync_track6.track; prints where the
// show ends. Exit status 1, with the reason on stderr, for a bad timeline or a failed write.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "timeline/track_file.h"
#include "tools/show_timeline/timeline_compiler.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <timeline.txt> <output folder>\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CompiledTimeline timeline;
    std::string error;
    if (!compile_timeline(text, timeline, error)) {
        // "line 12: why" becomes "timeline.txt:12: why", as compilers point at a line.
        const bool has_line = error.rfind("line ", 0) == 0;
        std::fprintf(stderr, "%s:%s%s\n", argv[1], has_line ? "" : " ", error.c_str() + (has_line ? 5 : 0));
        return 1;
    }
    for (const std::string& note : timeline.notes) {
        const bool has_line = note.rfind("line ", 0) == 0;
        std::fprintf(stderr, "%s:%s note: %s\n", argv[1], has_line ? note.substr(5, note.find(':') - 5 + 1).c_str() : "",
                     note.c_str() + (has_line ? note.find(": ") + 2 : 0));
    }
    std::size_t key_count = 0;
    for (std::size_t i = 0; i < timeline.tracks.size(); ++i) {
        const std::vector<std::uint8_t> bytes = encode_track_file(timeline.tracks[i]);
        if (const auto problem = track_file_check(bytes)) {
            std::fprintf(stderr, "%s: track %s: %s\n", argv[0], track_names[i], problem->c_str());
            return 1;
        }
        const std::string path = std::string(argv[2]) + "/" + track_set_name + "_" + track_names[i] + ".track";
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
            return 1;
        }
        key_count += timeline.tracks[i].size();
    }
    const Keyframe& last_scene = timeline.tracks[0].back();
    std::printf("timeline: %zu keys; the scene track ends on %g at row %d (%.2f s)\n", key_count,
                static_cast<double>(last_scene.value), last_scene.row, last_scene.row / rows_per_second);
    return 0;
}
