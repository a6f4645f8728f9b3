// libFuzzer target for the track file reader and the format checker: any bytes must read
// without a fault, the reader and the checker must agree, and evaluation of whatever was read
// must stay defined (built with address and undefined-behaviour sanitizers).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "timeline/track_file.h"
#include "timeline/value_tracks.h"

namespace {

// Aborting makes libFuzzer report the input as a crash, with or without NDEBUG.
void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "track reader property broken: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // fmemopen wants a writable buffer while the fuzzer's data is const, so the stream runs over a
    // copy.
    std::vector<std::uint8_t> bytes(data, data + size);
    ValueTrack track;
    int result = track_read_ok;  // an empty file reads as no keys
    if (size > 0) {
        std::FILE* stream = fmemopen(bytes.data(), size, "rb");
        if (!stream) return 0;
        result = read_track_stream(stream, &track);
        std::fclose(stream);
    }
    const std::optional<std::string> problem = track_file_check(bytes);

    // This comes first because the loop below indexes keys by key_count.
    require(track.key_count >= 0 && static_cast<std::size_t>(track.key_count) == track.keys.size(),
            "key_count matches the keys");
    require(result == track_read_ok || result == track_read_refused,
            "a memory stream always opens");
    if (!problem) {
        require(result == track_read_ok, "a well-formed file is read");
        require(encode_track_file(track.keys) == bytes,
                "a well-formed file reads back as its bytes");
    }
    if (result == track_read_refused) {
        require(problem.has_value(), "only malformed files are refused");
        require(track.key_count == 0, "a refused file leaves the track empty");
    }
    // Trailing bytes are tolerated, so only a prefix has to match: a 25-byte file with two keys
    // encodes to 22 bytes. Size 0 is left out because no keys still encode to a 4-byte count.
    if (result == track_read_ok && size > 0) {
        const std::vector<std::uint8_t> encoded = encode_track_file(track.keys);
        require(encoded.size() <= size && std::memcmp(encoded.data(), data, encoded.size()) == 0,
                "the keys read are the file's leading bytes");
    }

    const std::int32_t count = track.key_count;
    for (std::int32_t i = 0; i < count; ++i) {
        const Keyframe& key = track.keys[static_cast<std::size_t>(i)];
        if (i > 0) {
            require(track.keys[static_cast<std::size_t>(i) - 1].row < key.row, "rows ascend");
        }
        // Holds only because rows strictly ascend; with duplicates the search could land on
        // another index.
        require(find_key_index(&track, key.row) == i, "every key is found at its row");
        const float on_key = track_value_at(&track, key.row);
        const bool last = i == count - 1;
        const bool known = key.type >= 0 && key.type <= 3;
        // An infinite or NaN neighbour can spoil a blend even at fraction 0, since infinity times
        // 0 is NaN, so exact equality is asked only of finite pairs. The last key has no
        // neighbour.
        const bool finite =
            std::isfinite(key.value) &&
            (last || std::isfinite(track.keys[static_cast<std::size_t>(i) + 1].value));
        if (finite && (last || known)) {
            require(on_key == key.value, "a row on a key gives its value");
        }
        if (!last && !known) require(on_key == 0.0f, "an unknown type gives 0.0 in its segment");
        // The results are dropped; these calls let the sanitizers watch evaluation on either side
        // of the key.
        track_value_at(&track, key.row + 0.5);
        track_value_at(&track, key.row - 0.5);
    }
    if (size >= sizeof(double)) {
        double row;
        // The file's last eight bytes double as an arbitrary row, copied by memcpy because data
        // may be misaligned for a double.
        std::memcpy(&row, data + size - sizeof row, sizeof row);
        track_value_at(&track, row);  // any double, NaN and infinities included
    }
    return 0;
}
