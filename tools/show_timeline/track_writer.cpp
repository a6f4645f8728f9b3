#include "tools/show_timeline/track_writer.h"

#include <string_view>

#include "platform/file_save.h"
#include "timeline/track_file.h"

bool write_timeline_tracks(const CompiledTimeline& timeline, const std::string& folder, std::string& error) {
    for (std::size_t i = 0; i < timeline.tracks.size(); ++i) {
        const std::vector<std::uint8_t> bytes = encode_track_file(timeline.tracks[i]);
        if (const auto problem = track_file_check(bytes)) {
            error = std::string("track ") + track_names[i] + ": " + *problem;
            return false;
        }
        const std::string path = folder + "/" + track_file_name(i);
        if (!file_save(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error)) {
            return false;
        }
    }
    return true;
}
