// libFuzzer target for the track tool's text reader: any bytes are read or refused without a
// fault (built with address and undefined-behaviour sanitizers); a refusal names its line in one
// short line with no control bytes in it; whatever is read writes back as a text that reads as
// the very same keys, bit for bit, and (with the four shapes only) makes a well-formed track file
// that the show's reader reads as those keys.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "timeline/track_file.h"
#include "timeline/value_tracks.h"
#include "tools/tracks/track_text.h"

namespace {

void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "track text property broken: %s\n", what);
        std::abort();
    }
}

bool same_keys(const std::vector<Keyframe>& a, const std::vector<Keyframe>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].row != b[i].row || a[i].type != b[i].type ||
            std::memcmp(&a[i].value, &b[i].value, sizeof a[i].value) != 0)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const std::optional<std::vector<Keyframe>> keys = track_text_read(text, error);
    if (!keys) {
        require(!error.empty() && error[0] >= '1' && error[0] <= '9', "a refusal without its line");
        // Words are cut at 80 characters, each escaped byte at most 4: one short line.
        require(error.size() < 600, "a refusal longer than a line");
        for (const char c : error) require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "a control byte in a refusal");
        return 0;
    }
    for (std::size_t i = 1; i < keys->size(); ++i) require((*keys)[i - 1].row < (*keys)[i].row, "rows that do not ascend");
    for (const Keyframe& key : *keys) require(key.type >= -128 && key.type <= 127, "a type beyond a byte");
    std::string again_error;
    const std::optional<std::vector<Keyframe>> again = track_text_read(track_text_write(*keys), again_error);
    require(again.has_value(), "a written text that does not read back");
    require(same_keys(*keys, *again), "a written text that reads as other keys");
    // Types beyond the four shapes are the text's to write and the file format's check to name.
    bool shapes = true;
    for (const Keyframe& key : *keys) shapes = shapes && key.type >= 0 && key.type <= 3;
    std::vector<std::uint8_t> file = encode_track_file(*keys);
    if (shapes) require(!track_file_check(file).has_value(), "keys that make a malformed track file");
    if (keys->empty()) return 0;
    ValueTrack track;
    std::FILE* stream = fmemopen(file.data(), file.size(), "rb");
    require(stream != nullptr, "a memory stream that does not open");
    const int result = read_track_stream(stream, &track);
    std::fclose(stream);
    if (shapes) require(result == track_read_ok && same_keys(track.keys, *keys), "a file the show reads as other keys");
    return 0;
}
