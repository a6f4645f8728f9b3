/*
 * Encodes the tracks in index order, checks each one's bytes, writes them to a temporary file and
 * renames that over the target, stopping at the first failure.
 */
#include "tools/show_timeline/track_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "timeline/track_file.h"

bool write_timeline_tracks(const CompiledTimeline& timeline, const std::string& folder, std::string& error) {
    for (std::size_t i = 0; i < timeline.tracks.size(); ++i) {
        const std::vector<std::uint8_t> bytes = encode_track_file(timeline.tracks[i]);
        if (const auto problem = track_file_check(bytes)) {
            error = std::string("track ") + track_names[i] + ": " + *problem;
            return false;
        }
        const std::string path = folder + "/" + track_file_name(i);
        // Beside the target, so that the rename stays within one file system.
        const std::string temporary = path + ".new";
        std::FILE* file = std::fopen(temporary.c_str(), "wb");
        if (!file) {
            error = path + ": cannot write: " + std::strerror(errno);
            return false;
        }
        bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        // fclose stands first so that it runs even after a short write; it flushes the buffer, so
        // a full disk may show only here.
        written = std::fclose(file) == 0 && written;
        std::error_code renamed;
        if (written) std::filesystem::rename(temporary, path, renamed);
        if (!written || renamed) {
            // After a failed write or close no rename was tried, so the message carries no reason.
            error = path + ": cannot write" + (renamed ? ": " + renamed.message() : std::string());
            std::remove(temporary.c_str());
            return false;
        }
    }
    return true;
}
