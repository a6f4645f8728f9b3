// The track files the compiler and the rehearsal write go through the tools' safe save
// (platform/file_save.h, tested case by case there): links planted at the names the writer once
// used are not followed, a track that is a link is written in the file it names, and a read-only
// track is refused with its name, leaving the tracks after it as they were.
#include "tools/show_timeline/track_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "timeline/track_catalogue.h"
#include "timeline/track_file.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

TEST(TrackWriter, SavesThroughLinksAndRefusesAReadOnlyTrack) {
    TempDir dir("track-writer");
    const fs::path res = dir.path / "res";
    fs::create_directories(res);
    fs::create_directories(dir.path / "elsewhere");
    CompiledTimeline timeline;
    TimelineMessage compiled;
    ASSERT_TRUE(compile_timeline("tempo 8 4\nscene 3 at 0\n0 slide_brightness 1\n0 slide_y 0\n0 slide_texture none\n"
                                 "0 slide_z 0\n0 slide_x 0\nend at 1\n",
                                 timeline, compiled))
        << compiled.text;
    std::string error;
    write_text(dir.path / "victim.txt", "victim");
    fs::create_symlink("../victim.txt", res / "sync_scene.track.new");
    write_text(dir.path / "elsewhere/track1", "old");
    fs::create_symlink("../elsewhere/track1", res / "sync_track1.track");
    ASSERT_TRUE(write_timeline_tracks(timeline, res.string(), error)) << error;
    EXPECT_EQ(read_text(dir.path / "victim.txt"), "victim");
    EXPECT_TRUE(fs::is_symlink(res / "sync_track1.track"));
    EXPECT_EQ(read_bytes(dir.path / "elsewhere/track1"), encode_track_file(timeline.tracks[1]));

    write_text(res / "sync_track2.track", "old");
    write_text(res / "sync_track3.track", "old");
    fs::permissions(res / "sync_track2.track", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_FALSE(write_timeline_tracks(timeline, res.string(), error));
    EXPECT_EQ(error, (res / "sync_track2.track").string() + ": read-only (mode 0444): refused");
    EXPECT_EQ(read_text(res / "sync_track2.track"), "old");
    EXPECT_EQ(read_text(res / "sync_track3.track"), "old");
    for (const auto& entry : fs::directory_iterator(res)) {
        EXPECT_EQ(entry.path().extension(), entry.path().filename() == "sync_scene.track.new" ? ".new" : ".track")
            << entry.path();
    }
}
