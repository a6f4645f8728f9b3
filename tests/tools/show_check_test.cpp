// The check of a show folder, run on folders made here: a sound one says nothing but facts, a
// broken one names each fault on its file, as an error or a warning.
#include "tools/show_timeline/show_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "assets/picture_catalogue.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> grey_png(std::uint32_t width, std::uint32_t height) {
    return encode_rgba_png(width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 128));
}

// A show of two seconds of music, every picture 16x16, and tracks that end with the music.
void make_sound_show(const fs::path& folder) {
    ASSERT_TRUE(write_tone_mp3(show_music_path(folder), 2.0));
    for (const TextureEntry& entry : texture_table) ASSERT_TRUE(write_bytes(folder / entry.path, grey_png(16, 16)));
    const std::vector<Keyframe> scene{{0, 3.0f, 0}, {40, 8.0f, 0}};
    ASSERT_TRUE(write_track(folder, "scene", scene));
    const std::vector<Keyframe> values{{0, 1.0f, 1}, {20, 0.0f, 0}};
    for (const char* name : {"track1", "track2", "track3", "track4", "track5", "track6"})
        ASSERT_TRUE(write_track(folder, name, values));
}

std::string describe(const ShowCheck& check) {
    std::string all;
    for (const ShowFinding& f : check.findings)
        all += f.file + ": " + std::to_string(static_cast<int>(f.kind)) + " " + f.text + "\n";
    return all;
}

}  // namespace

TEST(ShowCheck, ASoundShowHasNoErrorOrWarning) {
    TempDir show("show_check");
    make_sound_show(show.path);
    const ShowCheck check = check_show_folder(show.path.string());
    for (const ShowFinding& f : check.findings) EXPECT_EQ(f.kind, ShowFinding::Kind::fine) << f.file << ": " << f.text;
    EXPECT_NEAR(check.music_seconds, 2.0, 0.03);
    // One line for the music, each picture and each track.
    EXPECT_EQ(check.findings.size(), 1 + texture_table.size() + 7) << describe(check);
}

// Each fault of the broken show is named on its file, an error where the show loses something,
// a warning where it plays but not as meant.
TEST(ShowCheck, NamesEachFaultOnItsFile) {
    TempDir show("show_check");
    make_sound_show(show.path);
    ASSERT_TRUE(write_bytes(show.path / "res/screen1.png", grey_png(800, 450)));
    ASSERT_TRUE(write_text(show.path / "res/credits.png", "not a picture"));
    ASSERT_TRUE(write_bytes(show.path / "res/title.png", grey_png(16, 16)));
    fs::remove(show.path / "res/star.png");
    ASSERT_TRUE(write_text(show.path / "res/sync_track2.track", "xx"));
    fs::remove(show.path / "res/sync_track6.track");
    // Scene 6 draws nothing; the end at 3 s comes a second after the music.
    const std::vector<Keyframe> scene{{0, 3.0f, 0}, {20, 6.0f, 0}, {60, 8.0f, 0}};
    ASSERT_TRUE(write_track(show.path, "scene", scene));

    using Kind = ShowFinding::Kind;
    struct Expected {
        const char* file;
        Kind kind;
        const char* text;  // the start of the finding's text
    };
    const Expected expected[] = {
        {"res/screen1.png", Kind::warning, "800x450 is not square: the show draws it on a square, stretched (pad it to 800x800"},
        {"res/credits.png", Kind::error, "not a PNG the loader accepts"},
        {"res/star.png", Kind::warning, "missing: the show draws a placeholder"},
        {"res/title.png", Kind::warning, "no picture of the show has this name, so it is never shown: did you mean 'tile'?"},
        {"res/sync_track2.track", Kind::error, "file of 2 bytes is shorter than its 4-byte key count"},
        {"res/sync_track6.track", Kind::warning, "missing: the show plays it as 0"},
        {"res/sync_scene.track", Kind::warning, "scene value 6 at row 20 (1.00 s) names no scene"},
        {"res/sync_scene.track", Kind::warning, "the show ends at 3.00 s, 1.00 s after its music (2.00 s)"},
    };
    const ShowCheck check = check_show_folder(show.path.string());
    for (const Expected& e : expected) {
        const bool found = std::any_of(check.findings.begin(), check.findings.end(), [&](const ShowFinding& f) {
            return f.file == e.file && f.kind == e.kind && f.text.rfind(e.text, 0) == 0;
        });
        EXPECT_TRUE(found) << "no " << e.file << ": " << e.text << "\nin:\n" << describe(check);
    }
    const auto errors = std::count_if(check.findings.begin(), check.findings.end(),
                                      [](const ShowFinding& f) { return f.kind == Kind::error; });
    EXPECT_EQ(errors, 2) << describe(check);
}

// Without music, or with a file that is no MP3, the show plays silent: an error; the tracks'
// end is then not compared with anything.
TEST(ShowCheck, MusicMissingOrUndecodable) {
    for (const bool present : {false, true}) {
        TempDir show("show_check");
        make_sound_show(show.path);
        fs::remove(show_music_path(show.path));
        if (present) {
            ASSERT_TRUE(write_text(show_music_path(show.path), "ID3 but nothing else"));
        }
        const ShowCheck check = check_show_folder(show.path.string());
        ASSERT_FALSE(check.findings.empty());
        EXPECT_EQ(check.findings[0].file, "res/Tovrel - Zeppelund.mp3");
        EXPECT_EQ(check.findings[0].kind, ShowFinding::Kind::error);
        EXPECT_EQ(check.findings[0].text.rfind(present ? "does not decode as MP3" : "missing", 0), 0u)
            << check.findings[0].text;
        EXPECT_EQ(check.music_seconds, -1);
    }
}
