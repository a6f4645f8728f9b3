// The check of a show folder, run on folders made here: a sound one says nothing but facts, a
// broken one names each fault on its file, as an error or a warning.
#include "tools/show_timeline/show_check.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "assets/picture_catalogue.h"
#include "platform/file_read.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/test_files.h"
#include "tools/show_timeline/timeline_compiler.h"
#include "tools/show_timeline/track_writer.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> grey_png(std::uint32_t width, std::uint32_t height) {
    return encode_rgba_png(width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 128));
}

// A show of two seconds of music, every picture 16x16, and tracks that end with the music: the
// slide of scene 3 shows screen1, then credits from 0.5 s, then star from 1 s.
void make_sound_show(const fs::path& folder) {
    ASSERT_TRUE(write_tone_mp3(show_music_path(folder), 2.0));
    for (const TextureEntry& entry : texture_table) ASSERT_TRUE(write_bytes(folder / entry.path, grey_png(16, 16)));
    const std::vector<Keyframe> scene{{0, 3.0f, 0}, {40, 8.0f, 0}};
    ASSERT_TRUE(write_track(folder, "scene", scene));
    const std::vector<Keyframe> values{{0, 1.0f, 1}, {20, 0.0f, 0}};
    for (const char* name : {"track1", "track2", "track3", "track5", "track6"}) ASSERT_TRUE(write_track(folder, name, values));
    const std::vector<Keyframe> pictures{{0, 6.0f, 0}, {10, 11.0f, 0}, {20, 3.0f, 0}};
    ASSERT_TRUE(write_track(folder, "track4", pictures));
}

const ShowFinding* find_finding(const ShowCheck& check, const std::string& file) {
    for (const ShowFinding& f : check.findings)
        if (f.file == file) return &f;
    return nullptr;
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
    // One line for the music, each picture shown, the pictures not shown and each track.
    EXPECT_EQ(check.findings.size(), 1 + 3 + 1 + 7) << describe(check);
    ASSERT_NE(find_finding(check, "res/credits.png"), nullptr);
    EXPECT_EQ(find_finding(check, "res/credits.png")->text, "16x16, shown from 0.50 s");
    ASSERT_NE(find_finding(check, "res/"), nullptr);
    EXPECT_EQ(find_finding(check, "res/")->text,
              "not shown by this show, so not checked: empty, screen2, screen3, screen4, greetings, man, vrenk, "
              "truck-kindasad, star2, man2, sundownleds, trucktalks, tile, vrenkbollocks");
}

// The pictures a show uses come from its scenes: those their renderers bind, those their picture
// parameters take (and pass through while moving), in each scene's stretch up to the end.
TEST(ShowCheck, KnowsWhichPicturesTheScenesShow) {
    TempDir show("show_check");
    make_sound_show(show.path);
    // Scene 4 (the sign and the figure) from 0, scene 1 (tiles) from 1 s with its tile picture
    // moving from 3 to 5, the end at 1.5 s; track4 is no picture in scene 4, and scene 5 after the
    // end is never drawn.
    ASSERT_TRUE(write_track(show.path, "scene", std::vector<Keyframe>{{0, 4.0f, 0}, {20, 1.0f, 0}, {30, 8.0f, 0}, {35, 5.0f, 0}}));
    ASSERT_TRUE(write_track(show.path, "track4", std::vector<Keyframe>{{0, 6.0f, 0}, {24, 3.0f, 1}, {28, 5.0f, 0}}));
    const ShowCheck check = check_show_folder(show.path.string());
    for (const char* shown : {"res/sundownleds.png", "res/man.png", "res/screen1.png", "res/star.png", "res/vrenk.png",
                              "res/truck-kindasad.png"})
        EXPECT_NE(find_finding(check, shown), nullptr) << shown << "\n" << describe(check);
    EXPECT_EQ(find_finding(check, "res/sundownleds.png")->text, "16x16, shown from 0.00 s");
    EXPECT_EQ(find_finding(check, "res/screen1.png")->text, "16x16, shown from 1.00 s");  // the tiles' value at 1 s
    EXPECT_EQ(find_finding(check, "res/vrenk.png")->text, "16x16, shown from 1.20 s");    // passed from 3 to 5
    ASSERT_NE(find_finding(check, "res/"), nullptr);
    EXPECT_EQ(find_finding(check, "res/")->text,
              "not shown by this show, so not checked: empty, screen2, screen3, screen4, greetings, credits, star2, "
              "man2, trucktalks, tile, vrenkbollocks (the viewer's Right may still pick any but empty as the "
              "figure's skin)");
}

// With the timeline text in the folder (or given), the check compiles it and says when the
// tracks in res/ are not what it makes today; the pictures then come from it.
TEST(ShowCheck, ComparesTheTracksWithTheTimeline) {
    TempDir show("show_check");
    make_sound_show(show.path);
    const std::string text = "tempo 8 4\nscene 3 at 0\n0 slide_brightness 1\n0 slide_y 0\n0 slide_texture greetings\n"
                             "0 slide_z 0\n0 slide_x 0\nend at 1\n";
    ASSERT_TRUE(write_text(show.path / "timeline.txt", text));
    // The tracks of res/ were written an hour before the text was saved.
    for (std::size_t i = 0; i < track_names.size(); ++i) {
        const fs::path track = show.path / (std::string("res/sync_") + track_names[i] + ".track");
        fs::last_write_time(track, fs::last_write_time(show.path / "timeline.txt") - std::chrono::hours(1));
    }
    ShowCheck check = check_show_folder(show.path.string());
    ASSERT_NE(find_finding(check, "res/"), nullptr);
    EXPECT_EQ(check.findings[1].file, "res/") << describe(check);
    EXPECT_EQ(check.findings[1].kind, ShowFinding::Kind::warning);
    EXPECT_EQ(check.findings[1].text, "res/ is older than timeline.txt: run zeppelund-timeline, or W in the rehearsal");
    EXPECT_EQ(find_finding(check, "res/greetings.png")->text, "16x16, shown from 0.00 s");
    EXPECT_EQ(find_finding(check, "res/screen1.png"), nullptr) << describe(check);

    CompiledTimeline compiled;
    TimelineMessage mistake;
    ASSERT_TRUE(compile_timeline(text, compiled, mistake)) << timeline_message_text(mistake);
    std::string error;
    ASSERT_TRUE(write_timeline_tracks(compiled, (show.path / "res").string(), error)) << error;
    check = check_show_folder(show.path.string());
    EXPECT_EQ(check.findings[1].text, "compiles to the tracks in res/") << describe(check);
    EXPECT_EQ(check.findings[1].kind, ShowFinding::Kind::fine);

    // Given elsewhere, and not compiling: named with its line; the tracks in res/ are checked as they are.
    ASSERT_TRUE(write_text(show.path / "other.txt", "tempo 8 4\nscne 3 at 0\n"));
    check = check_show_folder(show.path.string(), (show.path / "other.txt").string());
    EXPECT_EQ(check.findings[1].kind, ShowFinding::Kind::error);
    EXPECT_EQ(check.findings[1].text, "other.txt:2: 'scne' is no statement: did you mean 'scene'? (the show plays the "
                                      "tracks in res/ as they are)");
    EXPECT_NE(find_finding(check, "res/greetings.png"), nullptr);
}

// Before a show goes out its tracks are brought up to date with its timeline text, or it is
// refused: each case from a folder whose tracks were written an hour before the text.
TEST(ShowCheck, UpdatesStaleTracksBeforeTheShowGoesOut) {
    const std::string good = "tempo 8 4\nscene 3 at 0\n0 slide_brightness 1\n0 slide_y 0\n0 slide_texture greetings\n"
                             "0 slide_z 0\n0 slide_x 0\nend at 1\n";
    const std::string broken = "tempo 8 4\nscne 3 at 0\n";
    struct Case {
        const char* what;
        const char* text;     // nullptr: no timeline.txt
        bool compiled_first;  // the tracks are already what the text compiles to
        bool tracks_newer;    // the tracks were written after the text
        bool may_write;
        bool ok;
        bool written;         // the tracks in res/ are the text's afterwards
        const char* message;  // its start; a leading '/' is the show folder's path
    };
    const Case cases[] = {
        {"no timeline", nullptr, false, false, true, true, false, ""},
        {"up to date", good.c_str(), true, false, true, true, true, ""},
        {"older, written", good.c_str(), false, false, true, true, true,
         "res/ is older than timeline.txt: compiled timeline.txt into res/, as W in the rehearsal does"},
        {"different, written", good.c_str(), false, true, true, true, true,
         "the tracks in res/ are not what timeline.txt compiles to: compiled"},
        {"older, segments only check", good.c_str(), false, false, false, false, false,
         "res/ is older than timeline.txt: run zeppelund-timeline --update, or W in the rehearsal, first"},
        {"broken, tracks older", broken.c_str(), false, false, true, false, false, "/timeline.txt:2: 'scne' is no statement"},
        {"broken, tracks newer", broken.c_str(), false, true, true, true, false, "/timeline.txt:2: warning: 'scne'"},
    };
    CompiledTimeline compiled;
    TimelineMessage mistake;
    ASSERT_TRUE(compile_timeline(good, compiled, mistake)) << timeline_message_text(mistake);
    std::string error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir show("show_update");
        make_sound_show(show.path);
        if (c.compiled_first) {
            ASSERT_TRUE(write_timeline_tracks(compiled, (show.path / "res").string(), error)) << error;
        }
        if (c.text) {
            ASSERT_TRUE(write_text(show.path / "timeline.txt", c.text));
            const auto text_time = fs::last_write_time(show.path / "timeline.txt");
            for (std::size_t i = 0; i < track_names.size(); ++i) {
                const fs::path track = show.path / (std::string("res/sync_") + track_names[i] + ".track");
                fs::last_write_time(track, text_time + (c.tracks_newer ? std::chrono::hours(1) : -std::chrono::hours(1)));
            }
        }
        const ShowTracksUpdate update = update_show_tracks(show.path.string(), c.may_write);
        EXPECT_EQ(update.ok, c.ok) << update.message;
        // A message that names the text starts with its path.
        const std::string expected = (c.message[0] == '/' ? show.path.string() : "") + c.message;
        EXPECT_TRUE(update.message.starts_with(expected)) << update.message;
        if (expected.empty()) {
            EXPECT_EQ(update.message, "");
        }
        EXPECT_EQ(show_tracks_state(show.path.string(), (show.path / "timeline.txt").string(), compiled) ==
                      ShowTracksState::current,
                  c.written);
    }
}

// A file that cannot be read gets the system's reason; "missing" only when it is.
TEST(ShowCheck, SaysWhyAFileCannotBeRead) {
    TempDir show("show_check");
    make_sound_show(show.path);
    fs::remove(show.path / "res/screen1.png");
    fs::create_directory(show.path / "res/screen1.png");
    fs::remove(show.path / "res/sync_track2.track");
    ASSERT_EQ(mkfifo((show.path / "res/sync_track2.track").c_str(), 0600), 0);
    fs::remove(show.path / "res/sync_track3.track");
    const ShowCheck check = check_show_folder(show.path.string());
    EXPECT_EQ(find_finding(check, "res/screen1.png")->text,
              "a folder where a file should be: the show draws a placeholder in its place, shown from 0.00 s");
    EXPECT_EQ(find_finding(check, "res/sync_track2.track")->text, "not a regular file: the show plays it as 0");
    EXPECT_EQ(find_finding(check, "res/sync_track3.track")->text.rfind("missing: the show plays it as 0", 0), 0u);
    EXPECT_EQ(file_problem((show.path / "res/screen1.png").string().c_str()), "a folder where a file should be");
    EXPECT_EQ(file_problem((show.path / "res/credits.png/x").string().c_str()), "missing");
    EXPECT_EQ(file_problem((show.path / "res/credits.png").string().c_str()), "");
}

// Each fault of the broken show is named on its file, an error where the show loses something,
// a warning where it plays but not as meant.
TEST(ShowCheck, NamesEachFaultOnItsFile) {
    TempDir show("show_check");
    make_sound_show(show.path);
    ASSERT_TRUE(write_bytes(show.path / "res/screen1.png", grey_png(800, 450)));
    ASSERT_TRUE(write_text(show.path / "res/credits.png", "not a picture"));
    ASSERT_TRUE(write_bytes(show.path / "res/title.png", grey_png(16, 16)));
    ASSERT_TRUE(write_text(show.path / "res/greetings.png", "never shown, so never read"));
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
    // Scene 6 draws nothing from 1 s, so star, the slide's picture from then on, is never shown:
    // that it is missing is no fault.
    EXPECT_EQ(find_finding(check, "res/star.png"), nullptr) << describe(check);
}

// Without music, or with a file that is no music the show plays, the show plays silent: an
// error; the tracks' end is then not compared with anything.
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
    // Music of another kind under the MP3's name is told by its content: WAV and Ogg Vorbis play
    // and are named with their length; what does not play is named, with the way to convert it.
    WavFixture two_seconds;
    two_seconds.samples.assign(2 * 44100 * 2, 0.01);
    WavFixture adpcm;
    adpcm.format_tag = 2;
    adpcm.samples.assign(2000, 0.1);
    std::vector<std::uint8_t> flac = {'f', 'L', 'a', 'C', 0, 0, 0, 0x22};
    flac.resize(2000, 0x11);
    std::vector<std::uint8_t> ogg_vorbis = encode_ogg_vorbis(48000, 1, std::vector<float>(48000 * 3 / 2, 0.0f));
    std::vector<std::uint8_t> ogg_other = ogg_vorbis;
    ogg_other[29] = 'x';  // "\x01vorbis" becomes "\x01xorbis": some codec, not Vorbis
    const struct {
        std::vector<std::uint8_t> bytes;
        ShowFinding::Kind kind;
        std::string text;
    } cases[] = {
        {encode_wav(two_seconds), ShowFinding::Kind::fine, "WAV, 2.00 s"},
        {ogg_vorbis, ShowFinding::Kind::fine, "Ogg Vorbis, 1.50 s"},
        {flac, ShowFinding::Kind::error,
         "a FLAC file: the show plays MP3, WAV and Ogg Vorbis, not this, and plays silent ('failed to open tune'); "
         "convert it, for example: ffmpeg -i 'Tovrel - Zeppelund.mp3' -q:a 2 converted.mp3 (or converted.ogg), then "
         "give that the music's name"},
        {ogg_other, ShowFinding::Kind::error,
         "an Ogg file of a codec other than Vorbis: the show plays MP3, WAV and Ogg Vorbis, not this, and plays "
         "silent ('failed to open tune'); convert it, for example: ffmpeg -i 'Tovrel - Zeppelund.mp3' -q:a 2 "
         "converted.mp3 (or converted.ogg), then give that the music's name"},
        {encode_wav(adpcm), ShowFinding::Kind::error,
         "does not decode as WAV (the show plays PCM WAV: 8-, 16-, 24- or 32-bit integer or 32- or 64-bit float "
         "samples, mono or stereo): the show plays silent ('failed to open tune'); convert it, for example: ffmpeg "
         "-i 'Tovrel - Zeppelund.mp3' -q:a 2 converted.mp3 (or converted.ogg), then give that the music's name"},
    };
    for (const auto& c : cases) {
        TempDir show("show_check");
        make_sound_show(show.path);
        ASSERT_TRUE(write_bytes(show_music_path(show.path), c.bytes));
        const ShowCheck check = check_show_folder(show.path.string());
        ASSERT_FALSE(check.findings.empty());
        EXPECT_EQ(check.findings[0].file, "res/Tovrel - Zeppelund.mp3");
        EXPECT_EQ(check.findings[0].kind, c.kind);
        EXPECT_EQ(check.findings[0].text, c.text);
    }
}
