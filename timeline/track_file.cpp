/*
 * Turns keyframes into track file bytes, and names the first fault in bytes offered as a track
 * file. Both directions go through the same two size constants and handle integers byte by byte,
 * so the host's byte order does not matter. The encoder checks neither row order nor types, so its
 * output can still fail the check. The check is stricter than the show's reader, which accepts an
 * empty file, unknown types and trailing bytes.
 */
#include "timeline/track_file.h"

#include <cassert>
#include <cstring>
#include <limits>

namespace {

constexpr std::size_t count_size = 4;
// Row at offset 0, value at 4, type at 8, unpadded, so sizeof(Keyframe) cannot replace it.
constexpr std::size_t key_size = 9;

void put_le_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

std::int32_t get_le_i32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                                     std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24);
}

std::string key_at(std::size_t index) {
    return "key " + std::to_string(index) + " at byte " +
           std::to_string(count_size + key_size * index) + ": ";
}

}  // namespace

std::vector<std::uint8_t> encode_track_file(std::span<const Keyframe> keys) {
    assert(keys.size() <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) &&
           "a track file holds at most 2^31 - 1 keys");
    std::vector<std::uint8_t> out;
    out.reserve(count_size + key_size * keys.size());
    put_le_u32(out, static_cast<std::uint32_t>(keys.size()));
    for (const Keyframe& key : keys) {
        std::uint32_t value_bits;
        // Copying the bits keeps negative zero and NaN as they are.
        std::memcpy(&value_bits, &key.value, sizeof value_bits);
        put_le_u32(out, static_cast<std::uint32_t>(key.row));
        put_le_u32(out, value_bits);
        out.push_back(static_cast<std::uint8_t>(key.type));
    }
    return out;
}

std::optional<std::string> track_file_check(std::span<const std::uint8_t> bytes) {
    const std::size_t size = bytes.size();
    if (size == 0) return "empty file: no key count (the show reads it as a track with no keys)";
    if (size < count_size) {
        return "file of " + std::to_string(size) + " bytes is shorter than its 4-byte key count";
    }
    const std::int32_t count = get_le_i32(bytes.data());
    // Must precede the casts to size_t below, which would turn a negative count into a huge one.
    if (count < 0) return "byte 0: key count " + std::to_string(count) + " is negative";

    // Faults are named in byte order: the keys that are there first, then the file's length.
    const std::size_t whole_keys = (size - count_size) / key_size;
    // The smaller of the two keeps the loop inside the buffer and off trailing bytes.
    const std::size_t present =
        whole_keys < static_cast<std::size_t>(count) ? whole_keys : static_cast<std::size_t>(count);
    for (std::size_t i = 0; i < present; ++i) {
        const std::uint8_t* p = bytes.data() + count_size + key_size * i;
        const std::int32_t row = get_le_i32(p);
        if (i > 0) {
            const std::int32_t previous = get_le_i32(p - key_size);
            if (row <= previous) {
                return key_at(i) + "row " + std::to_string(row) + " does not come after row " +
                       std::to_string(previous);
            }
        }
        // Sign-extended as in the show's reader: byte 0xFF is reported as -1, not 255.
        const int type = static_cast<std::int8_t>(p[8]);
        if (type < 0 || type > 3) {
            return key_at(i) + "interpolation type " + std::to_string(type) +
                   " is not one of 0 (hold), 1 (linear), 2 (smooth), 3 (ease-in)";
        }
    }
    const std::size_t needed = count_size + key_size * static_cast<std::size_t>(count);
    if (size < needed) {
        std::string why = "key count " + std::to_string(count) + " needs " +
                          std::to_string(needed) + " bytes, the file has " + std::to_string(size);
        // Too few bytes means whole_keys < count, so it indexes the cut key. With count 5 and 30
        // bytes, 26 / 9 leaves 2 whole keys and 8 bytes over: key 2 at byte 22 is cut.
        if ((size - count_size) % key_size != 0) {
            return key_at(whole_keys) + "file ends inside the key (" + why + ")";
        }
        return why;
    }
    if (size > needed) {
        return "byte " + std::to_string(needed) + ": " + std::to_string(size - needed) +
               " bytes after the last key (they are never read)";
    }
    return std::nullopt;
}
