/*
 * Turns a SegmentTag into a line of text and back, and digests a folder's files into one number.
 * The formatter and the parser share the tag words and the order of the fields, so a change to one
 * needs the same change in the other. The settings come last because they are free text: the
 * parser takes whatever follows the numbers as it stands.
 */
#include "tools/capture/segment_tag.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <vector>

namespace {

constexpr char tag_word[] = "zeppelund-capture segment";
constexpr char music_tag_word[] = "zeppelund-capture music";

void fnv1a(std::uint64_t& digest, const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        // Without the cast, a signed char such as 0xE9 would be sign-extended and flip the
        // digest's upper 56 bits as well.
        digest ^= static_cast<unsigned char>(bytes[i]);
        digest *= 0x100000001b3ull;
    }
}

}  // namespace

std::string format_segment_tag(const SegmentTag& tag) {
    // %.17g gives the double back exactly, so a join sees the very from the segments used.
    char head[160];
    if (tag.is_music()) {
        std::snprintf(head, sizeof head, "%s from=%.17g fps=%d frames=%" PRId64 " ", music_tag_word,
                      tag.plan.from_seconds, tag.plan.fps, tag.plan.total_frames);
    } else {
        std::snprintf(head, sizeof head, "%s %d/%d range=%" PRId64 "-%" PRId64 " from=%.17g fps=%d frames=%" PRId64 " ",
                      tag_word, tag.segment, tag.segments, tag.first, tag.end, tag.plan.from_seconds, tag.plan.fps,
                      tag.plan.total_frames);
    }
    // Appended outside the fixed buffer, so the settings may have any length.
    return head + tag.plan.settings;
}

std::optional<SegmentTag> parse_segment_tag(const std::string& text) {
    SegmentTag tag;
    int consumed = 0;
    const std::string format =
        std::string(tag_word) + " %d/%d range=%" SCNd64 "-%" SCNd64 " from=%lf fps=%d frames=%" SCNd64 " %n";
    const std::string music_format = std::string(music_tag_word) + " from=%lf fps=%d frames=%" SCNd64 " %n";
    // %n is not counted, hence 7. Music text fails inside the literal words, before a field is
    // stored, so segment and segments stay 0 for the second attempt.
    const bool segment = std::sscanf(text.c_str(), format.c_str(), &tag.segment, &tag.segments, &tag.first, &tag.end,
                                     &tag.plan.from_seconds, &tag.plan.fps, &tag.plan.total_frames, &consumed) == 7;
    if (!segment && (std::sscanf(text.c_str(), music_format.c_str(), &tag.plan.from_seconds, &tag.plan.fps,
                                 &tag.plan.total_frames, &consumed) != 3)) {
        return std::nullopt;
    }
    // Music text carries no range; filling in 0 to total_frames lets it pass the same range checks
    // below.
    if (!segment) tag.end = tag.plan.total_frames;
    // With frames=800, range=200-300 is accepted, while 300-300 (empty) and 700-801 (past the
    // plan) are refused.
    if (consumed == 0 || (segment && (tag.segments < 1 || tag.segment < 1 || tag.segment > tag.segments)) ||
        tag.plan.fps < 1 || tag.plan.total_frames < 1 || tag.plan.from_seconds < 0 || tag.first < 0 ||
        tag.end <= tag.first || tag.end > tag.plan.total_frames) {
        return std::nullopt;
    }
    tag.plan.settings = text.substr(static_cast<std::size_t>(consumed));
    return tag;
}

std::uint64_t show_fingerprint(const std::filesystem::path& res_folder) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // A folder that cannot be opened yields no files, so the digest stays at its starting value.
    for (const auto& entry : std::filesystem::directory_iterator(res_folder, ec)) {
        if (entry.is_regular_file(ec)) files.push_back(entry.path());
    }
    // Directory order is unspecified, and the digest depends on order.
    std::sort(files.begin(), files.end());
    std::uint64_t digest = 0xcbf29ce484222325ull;
    std::vector<char> block(1 << 16);
    for (const auto& file : files) {
        const std::string name = file.filename().string();
        // The terminating zero is hashed too, so name "ab" with contents "c" differs from "a" with
        // "bc".
        fnv1a(digest, name.c_str(), name.size() + 1);
        std::ifstream in(file, std::ios::binary);
        while (in) {
            in.read(block.data(), static_cast<std::streamsize>(block.size()));
            fnv1a(digest, block.data(), static_cast<std::size_t>(in.gcount()));
        }
    }
    return digest;
}
