/*
 * Pins the track file bytes that encode_track_file produces, then sends awkward values through the
 * encoder, the checker and the stream reader to show that nothing changes on the way.
 */
#include "timeline/track_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>

TEST(EncodeTrackFile, WritesTheLittleEndianLayout) {
    const std::vector<Keyframe> example = {{0, 0.0f, 1}, {20, 1.0f, 0}};
    // A 4-byte count comes first, then 9 bytes per key: row, float bits and one type byte. Row 20
    // is 0x14 and 1.0f is 0x3F800000, lowest byte first.
    const std::vector<std::uint8_t> expected = {2, 0, 0,    0, 0, 0, 0, 0, 0,    0,    0,
                                                0, 1, 0x14, 0, 0, 0, 0, 0, 0x80, 0x3F, 0};
    EXPECT_EQ(encode_track_file(example), expected);
    EXPECT_EQ(encode_track_file({}), (std::vector<std::uint8_t>{0, 0, 0, 0}));
    const std::vector<Keyframe> signs = {{-2, -2.0f, -1}, {0x01020304, 0.0f, 127}};
    EXPECT_EQ(encode_track_file(signs),
              (std::vector<std::uint8_t>{2,    0,    0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0,
                                         0xC0, 0xFF, 4, 3, 2,    1,    0,    0,    0, 0, 0x7F}));
}

// What the encoder writes, the reader gives back bit for bit (NaN payloads, -0, denormals).
TEST(EncodeTrackFile, ReadsBackBitForBit) {
    const std::uint32_t value_bits[] = {0x7FC00001u, 0xFFBFFFFFu, 0x80000000u,
                                        0x00000001u, 0x7F800000u, 0x3DCCCCCDu};
    std::vector<Keyframe> keys;
    for (std::uint32_t bits : value_bits) {
        float value;
        std::memcpy(&value, &bits, sizeof value);
        // The size is read before the push, so rows run -10, -3, 4 and on to 25, ascending as the
        // checker demands, and types cycle through 0 to 3.
        keys.push_back({static_cast<std::int32_t>(keys.size()) * 7 - 10, value,
                        static_cast<std::int32_t>(keys.size() % 4)});
    }
    keys.push_back({std::numeric_limits<std::int32_t>::max(), 1.0f, 2});
    std::vector<std::uint8_t> bytes = encode_track_file(keys);
    EXPECT_FALSE(track_file_check(bytes).has_value());

    std::FILE* stream = fmemopen(bytes.data(), bytes.size(), "rb");
    ASSERT_NE(stream, nullptr);
    ValueTrack track;
    EXPECT_EQ(read_track_stream(stream, &track), track_read_ok);
    std::fclose(stream);
    ASSERT_EQ(track.key_count, static_cast<std::int32_t>(keys.size()));
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(track.keys[i].row, keys[i].row) << i;
        // Comparing bytes is needed because a NaN never equals itself and -0 equals 0.
        EXPECT_EQ(std::memcmp(&track.keys[i].value, &keys[i].value, sizeof(float)), 0) << i;
        EXPECT_EQ(track.keys[i].type, keys[i].type) << i;
    }
}
