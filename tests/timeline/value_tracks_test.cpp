/*
 * Checks track evaluation, key search, path building and the loading of track files. The
 * evaluation tests build a ValueTrack in memory with make_track and compare exact floats, so a
 * change in rounding shows up. The TrackSetFiles tests write files under res/ and then go through
 * open_track or read_track_file, with track_file_check judging the same bytes. A set remembers the
 * names it has opened, so a test that wants a file read again needs a new set.
 */
#include "timeline/value_tracks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "tests/support/in_temp_dir.h"
#include "timeline/track_file.h"

namespace {

// These are the numbers a key carries in its type field and the file stores in its type byte.
constexpr std::int32_t hold = 0, linear = 1, smooth = 2, ease_in = 3;

ValueTrack make_track(std::vector<Keyframe> keys) {
    ValueTrack track;
    // The count is taken before the move, which leaves the source vector without its keys.
    // Evaluation relies on key_count agreeing with the vector.
    track.key_count = static_cast<std::int32_t>(keys.size());
    track.keys = std::move(keys);
    return track;
}

std::uint32_t bits_of(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

}  // namespace

// Keys (10, 0.0) and (20, 8.0) with each interpolation on the first key.
TEST(TrackValueAt, InterpolatesBetweenTwoKeysByTheFirstKeysType) {
    struct Case {
        std::int32_t type;
        double row;
        float expected;
    };
    // Row 12.5 is a quarter of the way, t = 0.25. Linear gives 8 * 0.25 = 2; smooth uses t * t *
    // (3 - 2t) = 0.15625 and gives 1.25; ease_in uses t * t = 0.0625 and gives 0.5; hold stays at
    // the first key's 0.
    const Case cases[] = {
        {linear, 12.5, 2.0f},  {linear, 15.0, 4.0f},  {linear, 17.5, 6.0f},   //
        {smooth, 12.5, 1.25f}, {smooth, 15.0, 4.0f},  {smooth, 17.5, 6.75f},  //
        {ease_in, 12.5, 0.5f}, {ease_in, 15.0, 2.0f}, {ease_in, 17.5, 4.5f},  //
        {hold, 12.5, 0.0f},    {hold, 15.0, 0.0f},    {hold, 17.5, 0.0f},
    };
    for (const Case& c : cases) {
        const ValueTrack track = make_track({{10, 0.0f, c.type}, {20, 8.0f, hold}});
        EXPECT_EQ(track_value_at(&track, c.row), c.expected)
            << "type " << c.type << " row " << c.row;
    }
    // Types 7 and -1 are unknown, yet change nothing here: a type matters only between its key and
    // the next, and outside the keys the nearest end value holds.
    for (std::int32_t type : {hold, linear, smooth, ease_in, 7, -1}) {
        const ValueTrack track = make_track({{10, 0.0f, type}, {20, 8.0f, hold}});
        for (double row : {9.99, -3.0, -1e6}) {
            EXPECT_EQ(track_value_at(&track, row), 0.0f) << "before the first key, type " << type;
        }
        for (double row : {20.0, 20.5, 100.0, 1e9}) {
            EXPECT_EQ(track_value_at(&track, row), 8.0f) << "from the last key, type " << type;
        }
    }
}

// The fraction and the blend are computed in double and rounded to float once; computing them
// in float gives 0.76666671 here.
TEST(TrackValueAt, RoundsTheDoubleResultToFloatOnce) {
    // At t = 2/3 the smooth weight is 20/27, about 0.7407, so the value is 0.1 + 0.9 * 0.7407,
    // about 0.7667. The expected literal is the float nearest to the double result.
    const ValueTrack track = make_track({{0, 0.1f, smooth}, {3, 1.0f, hold}});
    EXPECT_EQ(track_value_at(&track, 2.0), 0.766666651f);
}

// A row exactly on a key that is not the last gives exactly that key's value, whatever the
// following key's value is.
TEST(TrackValueAt, RowOnAKeyGivesExactlyItsValue) {
    for (std::int32_t type : {hold, linear, smooth, ease_in}) {
        // The 1e30 neighbour exposes a blend that does not start from the key itself: 0.1 worked
        // out backwards from 1e30 would be lost to rounding.
        const ValueTrack track =
            make_track({{-4, 0.1f, type}, {10, 1e30f, type}, {11, -3.3f, type}, {50, 7.0f, hold}});
        for (const Keyframe& key : track.keys) {
            EXPECT_EQ(bits_of(track_value_at(&track, key.row)), bits_of(key.value))
                << "type " << type << " row " << key.row;
        }
    }
}

// The search takes floor(row): -0.5 is searched as -1, not 0; fractional negative rows stay in
// the segment their floor belongs to.
TEST(TrackValueAt, NegativeRowsSearchByTheirFloor) {
    struct Case {
        const char* what;
        std::vector<Keyframe> keys;
        double row;
        float expected;
    };
    // Truncating towards zero would fail here. Row -0.5 would land on the key at 0 and extrapolate
    // to 4.5 instead of 5, and -10.5 would land on the last key and give 10 instead of 9.5, which
    // is 0.95 of the way from 0 to 10.
    const Case cases[] = {
        {"-0.5 lies before a first key at 0", {{0, 5.0f, linear}, {10, 15.0f, hold}}, -0.5, 5.0f},
        {"inside a negative segment", {{-20, 0.0f, linear}, {-10, 10.0f, hold}}, -15.0, 5.0f},
        {"-10.5 lies in the segment before -10",
         {{-20, 0.0f, linear}, {-10, 10.0f, hold}},
         -10.5,
         9.5f},
        {"-10.0 is on the last key", {{-20, 0.0f, linear}, {-10, 10.0f, hold}}, -10.0, 10.0f},
        {"-20.5 lies before the first key", {{-20, 1.0f, linear}, {-10, 10.0f, hold}}, -20.5, 1.0f},
    };
    for (const Case& c : cases) {
        const ValueTrack track = make_track(c.keys);
        EXPECT_EQ(track_value_at(&track, c.row), c.expected) << c.what;
    }
}

TEST(TrackValueAt, EmptyAndOneKeyTracks) {
    // A track without keys and a null track both evaluate to 0.0, so callers need not check
    // whether a track was opened.
    const ValueTrack empty = make_track({});
    for (double row : {-100.5, -0.5, 0.0, 3.25, 1e9}) {
        EXPECT_EQ(track_value_at(&empty, row), 0.0f) << row;
        EXPECT_EQ(track_value_at(nullptr, row), 0.0f) << row;
    }
    // With one key there is no segment to interpolate, so its value holds on both sides and an
    // unknown type does not matter.
    for (std::int32_t type : {hold, linear, smooth, ease_in, 7, -1}) {
        const ValueTrack one = make_track({{5, 2.5f, type}});
        for (double row : {-100.5, -0.5, 4.99, 5.0, 5.5, 1e9}) {
            EXPECT_EQ(track_value_at(&one, row), 2.5f) << "type " << type << " row " << row;
        }
    }
}

// Replacing the keys keeps the handle, evaluates the new keys at once (the key count included)
// and hands the old ones back; an empty replacement makes the track empty.
TEST(TrackReplaceKeys, TheHandleEvaluatesTheNewKeys) {
    ValueTrack track = make_track({{0, 1.0f, hold}, {10, 2.0f, hold}});
    std::vector<Keyframe> keys{{0, 5.0f, linear}, {4, 9.0f, hold}, {8, 1.0f, hold}};
    track_replace_keys(&track, keys);
    EXPECT_EQ(track.key_count, 3);
    // Row 2 is halfway from (0, 5.0) to (4, 9.0), hence 7. Row 20 lies past the new third key,
    // which would be missed if the old count of 2 were still in use.
    EXPECT_EQ(track_value_at(&track, 2.0), 7.0f);
    EXPECT_EQ(track_value_at(&track, 20.0), 1.0f);
    // The caller's vector now holds the two former keys: the call exchanges contents rather than
    // copying.
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[1].value, 2.0f);
    std::vector<Keyframe> none;
    track_replace_keys(&track, none);
    EXPECT_EQ(track.key_count, 0);
    EXPECT_EQ(track_value_at(&track, 2.0), 0.0f);
    track_replace_keys(nullptr, none);  // a track that could not be opened stays without one
}

// A segment that starts at a key of an unknown type gives 0.0 inside it only.
TEST(TrackValueAt, UnknownTypesGiveZeroInsideTheirSegmentOnly) {
    for (std::int32_t type : {7, -1, 4, -128}) {
        const ValueTrack track = make_track({{10, 3.0f, type}, {20, 8.0f, type}, {30, 9.0f, hold}});
        EXPECT_EQ(track_value_at(&track, 9.5), 3.0f) << type;
        // A row exactly on a key of unknown type already belongs to its segment and gives 0.0, not
        // the key's 3.0. Only the rows before the first key and from the last key on keep a key's
        // value.
        EXPECT_EQ(track_value_at(&track, 10.0), 0.0f) << type;
        EXPECT_EQ(track_value_at(&track, 15.0), 0.0f) << type;
        EXPECT_EQ(track_value_at(&track, 25.0), 0.0f) << type;
        EXPECT_EQ(track_value_at(&track, 30.0), 9.0f) << type;
    }
}

// Rows that no 32-bit floor can hold, and keys as far apart as 32-bit rows allow.
TEST(TrackValueAt, ExtremeRowsStayDefined) {
    const ValueTrack track = make_track({{0, 1.0f, linear}, {10, 2.0f, hold}});
    // Converting a double beyond the 32-bit range to an integer is undefined in C++, so such rows
    // have to be settled before the floor is converted. Infinities go to the nearer end.
    EXPECT_EQ(track_value_at(&track, -1e300), 1.0f);
    EXPECT_EQ(track_value_at(&track, 1e300), 2.0f);
    EXPECT_EQ(track_value_at(&track, -std::numeric_limits<double>::infinity()), 1.0f);
    EXPECT_EQ(track_value_at(&track, std::numeric_limits<double>::infinity()), 2.0f);
    // NaN compares false with everything, so it needs a settled outcome: it is treated as lying
    // before the first key.
    EXPECT_EQ(track_value_at(&track, std::nan("")), 1.0f);

    constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t highest = std::numeric_limits<std::int32_t>::max();
    const ValueTrack wide = make_track({{lowest, 0.0f, linear}, {highest, 1.0f, hold}});
    // The keys are 4294967295 rows apart, more than a signed 32-bit integer holds. Row 0 is
    // 2147483648 rows in, a fraction just above one half that rounds to 0.5f.
    EXPECT_EQ(track_value_at(&wide, 0.0), 0.5f);  // a 32-bit divisor would overflow here
    EXPECT_EQ(track_value_at(&wide, static_cast<double>(lowest)), 0.0f);
    EXPECT_EQ(track_value_at(&wide, static_cast<double>(highest)), 1.0f);
}

TEST(FindKeyIndex, GivesTheKeyOrTheComplementOfTheInsertionPoint) {
    const ValueTrack track = make_track({{-5, 0.0f, hold}, {0, 0.0f, hold}, {10, 0.0f, hold}});
    // A miss returns ~i, which is -i - 1, where i is the index at which the row would be inserted.
    // Row 5 belongs at index 2, so the result is -3; row -6 belongs at 0 and gives -1. The
    // complement keeps an insertion at 0 distinct from a hit at index 0.
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {-6, -1}, {-5, 0}, {-1, -2}, {0, 1}, {5, -3}, {10, 2}, {11, -4},  //
        {std::numeric_limits<std::int32_t>::min(), -1},                    //
        {std::numeric_limits<std::int32_t>::max(), -4},
    };
    for (auto [row, expected] : cases) EXPECT_EQ(find_key_index(&track, row), expected) << row;
    const ValueTrack empty = make_track({});
    // Nothing is stored, so the insertion point is 0 and its complement -1.
    EXPECT_EQ(find_key_index(&empty, 0), -1);
}

TEST(TrackFilePath, BuildsTheNameAndRefusesWhatDoesNotFit) {
    EXPECT_STREQ(track_file_path("sync", "scene"), "res/sync_scene.track");
    EXPECT_STREQ(track_file_path("", ""), "res/_.track");
    const std::string base(200, 'b');
    const std::string fits(48, 'n');  // 4 + 200 + 1 + 48 + 6 = 259 characters and the NUL
    const char* path = track_file_path(base.c_str(), fits.c_str());
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(path), "res/" + base + "_" + fits + ".track");
    // One more character makes 260 and leaves no room for the NUL, so the path is refused with
    // null rather than cut short, which could name another file.
    EXPECT_EQ(track_file_path(base.c_str(), (fits + "n").c_str()), nullptr);
    // The base name alone can use up the room: 4 + 249 + 1 + 0 + 6 is again 260.
    EXPECT_EQ(track_file_path((base + std::string(49, 'b')).c_str(), ""), nullptr);
    EXPECT_EQ(track_file_path(std::string(100000, 'b').c_str(), "scene"), nullptr);
}

class TrackSetFiles : public InTempDir {
protected:
    static void write_track(const std::string& path, std::vector<Keyframe> keys) {
        // ASSERT_TRUE returns from the enclosing function, so this helper must return void; a
        // failure ends the helper but not the test that called it.
        ASSERT_TRUE(write_bytes(path, encode_track_file(keys)));
    }
};

TEST_F(TrackSetFiles, OpensEachNameFromItsOwnFile) {
    // The four files hold different values, so the value read tells which file was opened. The
    // last one shares the track name but has another base name and must not be picked up.
    write_track("res/sync_scene.track", {{0, 1.0f, hold}});
    write_track("res/sync_track1.track", {{0, 2.0f, hold}});
    write_track("res/sync_Scene.track", {{0, 3.0f, hold}});
    write_track("res/other_scene.track", {{0, 4.0f, hold}});

    TrackSet* set = make_track_set("sync");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->base_name, "sync");
    EXPECT_EQ(set->track_count, 0);
    // Looking a name up does not open it: the set starts with no tracks, and the index is -1 until
    // open_track has been called.
    EXPECT_EQ(find_track_index(set, "scene"), -1);

    ValueTrack* scene = open_track(set, "scene");
    ValueTrack* track1 = open_track(set, "track1");
    ValueTrack* upper = open_track(set, "Scene");
    ASSERT_TRUE(scene && track1 && upper);
    EXPECT_EQ(scene->name, "scene");
    EXPECT_EQ(track_value_at(scene, 0.0), 1.0f);
    EXPECT_EQ(track_value_at(track1, 0.0), 2.0f);
    EXPECT_NE(upper, scene);  // names compare case-sensitively
    EXPECT_EQ(track_value_at(upper, 0.0), 3.0f);
    EXPECT_EQ(set->track_count, 3);
    // Indices follow the order of opening, so Scene, opened third, has index 2.
    EXPECT_EQ(find_track_index(set, "Scene"), 2);
    EXPECT_EQ(find_track_index(set, "scene"), 0);
    // A mere prefix of an opened name is no match.
    EXPECT_EQ(find_track_index(set, "scen"), -1);
}

// Opening a name again returns the same handle without touching the file, even when the first
// attempt found no file; handles survive many more tracks being opened.
TEST_F(TrackSetFiles, ReopeningANameReturnsTheSameTrackAndReadsOnce) {
    write_track("res/sync_scene.track", {{0, 1.0f, hold}});
    TrackSet* set = make_track_set("sync");
    ValueTrack* scene = open_track(set, "scene");
    // No file exists for this name yet, but the set still registers an empty track and returns a
    // handle to it.
    ValueTrack* missing = open_track(set, "track1");
    ASSERT_TRUE(scene && missing);
    EXPECT_EQ(missing->key_count, 0);

    // Both files change after the first opening. A second read would show as 5.0 and 6.0 in the
    // last two checks instead of 1.0 and 0.0.
    write_track("res/sync_scene.track", {{0, 5.0f, hold}});
    write_track("res/sync_track1.track", {{0, 6.0f, hold}});
    // Adding 200 tracks makes a growing container likely to move its elements, which would break
    // the handles held in scene and missing. They have no files but still count: 200 + 2 = 202.
    for (int i = 0; i < 200; ++i) open_track(set, ("extra" + std::to_string(i)).c_str());
    EXPECT_EQ(open_track(set, "scene"), scene);
    EXPECT_EQ(open_track(set, "track1"), missing);
    EXPECT_EQ(set->track_count, 202);
    EXPECT_EQ(track_value_at(scene, 0.0), 1.0f);
    EXPECT_EQ(track_value_at(missing, 0.0), 0.0f);
}

TEST_F(TrackSetFiles, TheBaseNameIsCopiedAndMissingSetsGiveEmptyTracks) {
    write_track("res/sync_scene.track", {{0, 1.0f, hold}});
    char base[] = "sync";
    TrackSet* set = make_track_set(base);
    // The replacement has the same length, so it fits the array. Had the set kept the pointer,
    // open_track would now look for res/xxxx_scene.track and find no key.
    std::strcpy(base, "xxxx");
    EXPECT_EQ(track_value_at(open_track(set, "scene"), 0.0), 1.0f);
    EXPECT_EQ(open_track(nullptr, "scene"), nullptr);
    // A null set gives a null track, which evaluates to 0.0, so the whole chain works without a
    // check in between.
    EXPECT_EQ(track_value_at(open_track(nullptr, "scene"), 3.0), 0.0f);
}

TEST_F(TrackSetFiles, NamesWhosePathDoesNotFitGiveEmptyTracks) {
    // The temporary string is gone after this statement, so the set depends on its own copy of the
    // name. The path would need 4 + 240 + 1 + 5000 + 6 characters, far above the 259 that fit.
    TrackSet* set = make_track_set(std::string(240, 'b').c_str());
    ValueTrack* track = open_track(set, std::string(5000, 'n').c_str());
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->key_count, 0);
    EXPECT_EQ(track_value_at(track, 1.0), 0.0f);
}

TEST_F(TrackSetFiles, ReadsSignExtendedTypesAndKeepsThemAsRead) {
    // type byte 0xFF is -1: between the keys the value is 0.0, outside them the keys hold
    const std::vector<std::uint8_t> bytes = {2,  0, 0, 0,                           // count
                                             10, 0, 0, 0, 0, 0, 0x40, 0x40, 0xFF,   // row 10, 3.0
                                             20, 0, 0, 0, 0, 0, 0x00, 0x41, 0x80};  // row 20, 8.0
    ASSERT_TRUE(write_bytes("res/sync_t.track", bytes));
    ValueTrack track;
    ASSERT_EQ(read_track_file("res/sync_t.track", &track), track_read_ok);
    ASSERT_EQ(track.key_count, 2);
    // The type byte is read as signed: 0xFF becomes -1 and 0x80 becomes -128, where an unsigned
    // read would give 255 and 128.
    EXPECT_EQ(track.keys[0].type, -1);
    EXPECT_EQ(track.keys[1].type, -128);
    EXPECT_EQ(track_value_at(&track, 9.0), 3.0f);
    EXPECT_EQ(track_value_at(&track, 15.0), 0.0f);
    // The last key starts no segment, so its value holds in spite of the unknown type.
    EXPECT_EQ(track_value_at(&track, 20.0), 8.0f);
}

// Every malformed file is refused whole and leaves the track as empty as a missing file does;
// the checker names the first fault with its key or byte.
TEST_F(TrackSetFiles, RefusesMalformedFilesWhole) {
    auto key = [](std::int32_t row, float value, std::int32_t type) {
        return Keyframe{row, value, type};
    };
    auto file = [](std::vector<Keyframe> keys) { return encode_track_file(keys); };
    // Overwrites only the leading count, lowest byte first, and leaves the keys alone, so count
    // and content can be made to disagree.
    auto with_count = [](std::vector<std::uint8_t> bytes, std::uint32_t count) {
        for (int i = 0; i < 4; ++i) {
            bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(count >> (8 * i));
        }
        return bytes;
    };
    auto cut = [](std::vector<std::uint8_t> bytes, std::size_t size) {
        bytes.resize(size);
        return bytes;
    };
    // Two keys take 4 + 2 * 9 = 22 bytes, the size that the expected messages below build on.
    const std::vector<std::uint8_t> two_keys = file({key(0, 1.0f, linear), key(20, 2.0f, hold)});
    std::vector<Keyframe> many;
    for (std::int32_t i = 0; i < 1500; ++i) many.push_back(key(i * 3, 1.0f, linear));
    std::vector<Keyframe> many_falling = many;
    many_falling[512].row = many_falling[511].row;  // crosses the reader's batch of 512 keys

    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::string check;  // the start of the checker's message
    };
    // Key n starts at byte 4 + 9n, so key 1 is at 13, key 3 at 31 and key 512 at 4612. A file that
    // stops on a key boundary is reported by the bytes its count needs, one that stops within a
    // key by that key. The huge count needs 2147483647 * 9 + 4 bytes, which overflows 32 bits.
    const Case cases[] = {
        {"one byte", {1}, "file of 1 bytes is shorter than its 4-byte key count"},
        {"three bytes", {1, 0, 0}, "file of 3 bytes is shorter than its 4-byte key count"},
        {"negative count", with_count(two_keys, 0xFFFFFFFFu), "byte 0: key count -1 is negative"},
        {"most negative count", with_count(two_keys, 0x80000000u),
         "byte 0: key count -2147483648 is negative"},
        {"count larger than the keys", with_count(two_keys, 3),
         "key count 3 needs 31 bytes, the file has 22"},
        {"huge count", with_count(two_keys, 0x7FFFFFFFu),
         "key count 2147483647 needs 19327352827 bytes"},
        {"count alone", {5, 0, 0, 0}, "key count 5 needs 49 bytes, the file has 4"},
        {"cut inside a key", cut(two_keys, 17), "key 1 at byte 13: file ends inside the key"},
        {"cut inside the first key", cut(two_keys, 5), "key 0 at byte 4: file ends inside the key"},
        {"equal rows",
         file({key(10, 0, hold), key(20, 0, hold), key(40, 0, hold), key(40, 0, hold)}),
         "key 3 at byte 31: row 40 does not come after row 40"},
        {"falling rows", file({key(10, 0, hold), key(-20, 0, hold)}),
         "key 1 at byte 13: row -20 does not come after row 10"},
        {"equal rows past the first batch", file(many_falling),
         "key 512 at byte 4612: row 1533 does not come after row 1533"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(write_bytes("res/sync_bad.track", c.bytes));
        ValueTrack track;
        EXPECT_EQ(read_track_file("res/sync_bad.track", &track), track_read_refused) << c.what;
        EXPECT_EQ(track.key_count, 0) << c.what;
        EXPECT_TRUE(track.keys.empty()) << c.what;
        EXPECT_EQ(track_value_at(&track, 10.0), 0.0f) << c.what;
        const std::optional<std::string> problem = track_file_check(c.bytes);
        ASSERT_TRUE(problem.has_value()) << c.what;
        // Only the beginning is compared, so a message may carry further detail after the expected
        // text.
        EXPECT_EQ(problem->substr(0, c.check.size()), c.check) << c.what;

        // A new set for each case is essential: an old one would return the track it already holds
        // for "bad" without reading the new file.
        TrackSet* set = make_track_set("sync");
        EXPECT_EQ(open_track(set, "bad")->key_count, 0) << c.what;
    }
}

// Files the reader loads: well-formed ones, an empty one, trailing bytes (never read) and unknown
// types (stored as read). The checker still names what is not well-formed.
TEST_F(TrackSetFiles, LoadsWellFormedAndTolerableFiles) {
    std::vector<Keyframe> many;
    for (std::int32_t i = 0; i < 1500; ++i) {
        // The 1500 keys need three batches of 512, the last one partly filled, and the types cycle
        // through all four interpolations.
        many.push_back({i * 3 - 100, static_cast<float>(i), i % 4});
    }
    std::vector<std::uint8_t> trailing =
        encode_track_file(std::vector<Keyframe>{{0, 1.0f, linear}, {20, 2.0f, hold}});
    trailing.insert(trailing.end(), {0xFF, 0xFF, 0xFF});

    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::int32_t key_count;
        double row;
        float expected;
        std::string check;  // empty when well-formed
    };
    // For the 1500 keys the row is 2901.5, just past key 1000 at row 2900; its type is 1000 % 4 =
    // 0, hold, so the value stays 1000. An empty file loads as no keys although the checker
    // objects to it.
    const Case cases[] = {
        {"no keys", {0, 0, 0, 0}, 0, 3.0, 0.0f, ""},
        {"empty file", {}, 0, 3.0, 0.0f, "empty file"},
        {"the documented example",
         {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x14, 0, 0, 0, 0, 0, 0x80, 0x3F, 0},
         2,
         5.0,
         0.25f,
         ""},
        {"1500 keys", encode_track_file(many), 1500, 3.0 * 1000 - 100 + 1.5, 1000.0f, ""},
        {"bytes after the last key", trailing, 2, 10.0, 1.5f,
         "byte 22: 3 bytes after the last key"},
        {"unknown type", encode_track_file(std::vector<Keyframe>{{0, 1.0f, 7}, {20, 2.0f, hold}}),
         2, 10.0, 0.0f, "key 0 at byte 4: interpolation type 7 is not one of"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(write_bytes("res/sync_good.track", c.bytes));
        ValueTrack track;
        EXPECT_EQ(read_track_file("res/sync_good.track", &track), track_read_ok) << c.what;
        EXPECT_EQ(track.key_count, c.key_count) << c.what;
        // The keys must number exactly the stored count, which shows that the three trailing bytes
        // did not become part of a key.
        EXPECT_EQ(track.keys.size(), static_cast<std::size_t>(c.key_count)) << c.what;
        EXPECT_EQ(track_value_at(&track, c.row), c.expected) << c.what;
        const std::optional<std::string> problem = track_file_check(c.bytes);
        if (c.check.empty()) {
            EXPECT_FALSE(problem.has_value()) << c.what << ": " << problem.value_or("");
        } else {
            ASSERT_TRUE(problem.has_value()) << c.what;
            EXPECT_EQ(problem->substr(0, c.check.size()), c.check) << c.what;
        }
    }
    ValueTrack untouched;
    // A missing file has its own result, apart from a refused one, and both leave the track empty.
    EXPECT_EQ(read_track_file("res/nothing_here.track", &untouched), track_read_unopenable);
    EXPECT_EQ(read_track_file("res", &untouched),
              track_read_refused);  // a directory opens, reads fail
    EXPECT_EQ(untouched.key_count, 0);
}
