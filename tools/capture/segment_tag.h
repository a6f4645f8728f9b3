// What a segment of a capture says about itself, in its MP4's comment tag: which segment of how
// many, and the plan it was cut from (the frame range, the rate, the picture settings and a
// fingerprint of the show's files), so that a join can refuse segments of different captures. The
// music of a plan encoded ahead of its join says the same of itself, as segment 0 of 0 whose
// settings are the show's fingerprint alone.
// Pure apart from show_fingerprint, which reads the show's files. Any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

struct SegmentPlan {
    double from_seconds = 0.0;
    int fps = 0;
    std::int64_t total_frames = 0;
    // Everything else the frames depend on, as text: the end, the size, the samples, the encoder's
    // settings and the show's fingerprint. Segments of one plan have the same text.
    std::string settings;
};

struct SegmentTag {
    int segment = 0;  // 1 .. segments; 0 (of 0) for the plan's music
    int segments = 0;
    std::int64_t first = 0;  // the segment's frames of the plan, [first, end); the music's are all
    std::int64_t end = 0;
    SegmentPlan plan;
    bool is_music() const { return segments == 0; }
};

std::string format_segment_tag(const SegmentTag& tag);
// nullopt when the text is no segment tag of ours.
std::optional<SegmentTag> parse_segment_tag(const std::string& text);

// A 64-bit FNV-1a digest of the files in the show's res/ folder, names and contents, in name order.
std::uint64_t show_fingerprint(const std::filesystem::path& res_folder);
