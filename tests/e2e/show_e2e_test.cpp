#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/media_fixtures.h"
#include "tests/support/test_files.h"
#include "timeline/track_catalogue.h"

namespace fs = std::filesystem;

namespace {

const std::string program = ZEPPELUND_PROGRAM;
const std::string xvfb = "SDL_AUDIODRIVER=dummy " WITH_XVFB " -s '-screen 0 1280x1024x24 -wr' ";

constexpr std::int32_t hold = static_cast<std::int32_t>(Interpolation::Hold);
constexpr std::int32_t linear = static_cast<std::int32_t>(Interpolation::Linear);
constexpr std::int32_t end_row = 40;  // 2 s of music

// Runs through a drawn scene, a value without a scene, an interpolated stretch and another scene,
// then the end value.
void write_show_tracks(const fs::path& folder, float end_value) {
    const Keyframe scene[] = {{0, 0.0f, hold},  {10, 6.0f, hold},          {20, 2.0f, linear},
                              {30, 3.0f, hold}, {end_row, end_value, hold}};
    write_track(folder, "scene", scene);
    const Keyframe values[] = {{0, 1.0f, linear}, {end_row, 0.5f, hold}};
    for (const char* name : {"track1", "track2", "track3", "track4", "track5", "track6"}) {
        write_track(folder, name, values);
    }
}

// Whether all four 8x8 corners of the screen are black: the window covers them.
bool corners_black(const Picture& picture) {
    for (int corner = 0; corner < 4; ++corner) {
        const int x0 = (corner & 1) ? picture.width - 8 : 0;
        const int y0 = (corner & 2) ? picture.height - 8 : 0;
        for (int y = y0; y < y0 + 8; ++y) {
            for (int x = x0; x < x0 + 8; ++x) {
                const std::uint8_t* p = picture.at(x, y);
                if (p[0] != 0 || p[1] != 0 || p[2] != 0) return false;
            }
        }
    }
    return true;
}

// The music file under the show's music name: a tone of that length as an MP3, a 48 kHz mono WAV
// (so the device resamples it), an Ogg Vorbis, or a file that only begins like FLAC.
bool write_music(const fs::path& path, const std::string& kind, double seconds) {
    if (kind == "MP3") return write_tone_mp3(path, seconds);
    const int rate = kind == "WAV" ? 48000 : 44100;
    const int channels = kind == "WAV" ? 1 : 2;
    std::vector<float> samples;
    for (int i = 0; i < static_cast<int>(seconds * rate); ++i)
        for (int c = 0; c < channels; ++c) samples.push_back(static_cast<float>(0.25 * std::sin(i * 0.06)));
    if (kind == "WAV") {
        WavFixture wav;
        wav.rate_hz = rate;
        wav.channels = channels;
        wav.samples.assign(samples.begin(), samples.end());
        return write_bytes(path, encode_wav(wav));
    }
    if (kind == "Ogg Vorbis") return write_bytes(path, encode_ogg_vorbis(rate, channels, samples));
    std::vector<std::uint8_t> flac = {'f', 'L', 'a', 'C', 0, 0, 0, 0x22};
    flac.resize(20000, 0xFF);  // MPEG-like bytes that libmpg123 alone would play as noise
    return write_bytes(path, flac);
}

}  // namespace

// The show ends by itself with status 0 once the scene track reaches its end value, never before
// that row's time (plus the start-up wait); a show that did not end would be killed (status 124).
TEST(ShowEndToEnd, EndsByItselfWhenTheSceneTrackSaysSo) {
    struct Case {
        const char* name;
        double music_seconds;  // 0: no music file
        float end_value;
        const char* expected_output;
        const char* environment = "";
        const char* music = "MP3";  // what the music file holds, whatever its name
    };
    const Case cases[] = {
        {"ends at 8", 3.0, 8.0f, ""},
        {"ends at 777", 3.0, 777.0f, ""},
        {"without the music, silent on the wall clock", 0.0, 8.0f, "failed to open tune\n"},
        {"music shorter than the show, the clock goes on", 0.5, 8.0f, ""},
        {"neither sound device nor music: one message a line", 0.0, 8.0f,
         "failed to init bass\nfailed to open tune\n", "SDL_AUDIODRIVER=none "},
        {"a WAV under the music's name plays", 3.0, 8.0f, "", "", "WAV"},
        {"an Ogg Vorbis under the music's name plays", 3.0, 8.0f, "", "", "Ogg Vorbis"},
        {"a WAV shorter than the show, the clock goes on", 0.5, 8.0f, "", "", "WAV"},
        {"a FLAC does not play: silent on the wall clock", 3.0, 8.0f, "failed to open tune\n", "", "FLAC"},
    };
    for (const Case& c : cases) {
        const fs::path folder = make_show_folder("ends");
        ASSERT_FALSE(folder.empty());
        if (c.music_seconds > 0) {
            ASSERT_TRUE(write_music(show_music_path(folder), c.music, c.music_seconds)) << c.name;
        }
        write_show_tracks(folder, c.end_value);
        const CommandResult run = run_in_folder(folder, xvfb + "env " + c.environment + "timeout 60 " + program + " 2> stderr.txt");
        EXPECT_EQ(run.status, 0) << c.name << "\n" << read_text(folder / "stderr.txt");
        EXPECT_EQ(run.output, c.expected_output) << c.name;
        EXPECT_GE(run.elapsed_seconds, end_row / rows_per_second + 0.1) << c.name;
        std::printf("%s: ended after %.2f s (row %d is at %.2f s of music)\n", c.name, run.elapsed_seconds, end_row,
                    end_row / rows_per_second);
        fs::remove_all(folder);
    }
}

// The viewer ends a show that would never end by itself (scene 3 for ever): Escape, the right mouse
// button; arrows and the left button do not end it. The screenshot shows the black window covering
// the screen, where before it the white root window showed, and the white slide of scene 3, larger
// than the picture, cut off exactly at the 16:9 letterbox of this 1280x1024 screen (rows 152 to 871).
TEST(ShowEndToEnd, ViewerEndsTheShow) {
    struct Case {
        const char* name;
        const char* ending_action;
    };
    const Case cases[] = {{"escape", "key Escape"}, {"right button", "click 3"}};
    for (const Case& c : cases) {
        const fs::path folder = make_show_folder("viewer");
        ASSERT_FALSE(folder.empty());
        ASSERT_TRUE(write_tone_mp3(show_music_path(folder), 3.0));
        const Keyframe slide_scene[] = {{0, 3.0f, hold}};
        const Keyframe full_brightness[] = {{0, 1.0f, hold}};
        write_track(folder, "scene", slide_scene);
        write_track(folder, "track1", full_brightness);
        const std::string script =
            "import -window root -depth 8 ppm:before.ppm; "
            "timeout 120 " + program + " > out.txt 2> err.txt & p=$!; "
            "timeout 30 xdotool search --sync --onlyvisible --class zeppelund > /dev/null; "
            // Screenshots until the picture shows (a loaded machine may take a while), at most 30 s.
            "for i in $(seq 60); do sleep 0.5; import -window root -depth 8 ppm:during.ppm; "
            "[ \"$(convert during.ppm -format \"%[fx:p{800,152}.g]\" info:)\" = 1 ] && break; done; "
            "xdotool key Left key Right click 1; sleep 0.5; "
            "kill -0 $p && echo alive; "
            "xdotool " + std::string(c.ending_action) + "; "
            "wait $p; echo status $?";
        const CommandResult run = run_in_folder(folder, xvfb + "sh -c '" + script + "'");
        EXPECT_EQ(run.output, "alive\nstatus 0\n") << c.name << "\n" << read_text(folder / "err.txt");
        EXPECT_EQ(read_text(folder / "out.txt"), "") << c.name;

        const Picture before = read_ppm(folder / "before.ppm");
        const Picture during = read_ppm(folder / "during.ppm");
        ASSERT_EQ(during.width, 1280) << c.name;
        ASSERT_EQ(during.height, 1024) << c.name;
        EXPECT_FALSE(corners_black(before)) << c.name << ": the bare screen must not pass for the window";
        EXPECT_TRUE(corners_black(during)) << c.name;
        constexpr int column = 800;
        const auto grey = [&](int row) { return static_cast<int>(during.at(column, row)[1]); };
        EXPECT_EQ(grey(151), 0) << c.name << ": above the picture";
        EXPECT_EQ(grey(152), 255) << c.name << ": the picture's top row";
        EXPECT_EQ(grey(871), 255) << c.name << ": the picture's bottom row";
        EXPECT_EQ(grey(872), 0) << c.name << ": below the picture";
        fs::remove_all(folder);
    }
}

namespace {

// Shell: screenshots into during.ppm until the slide's centre shows red, at most 30 s. Until the
// window has drawn, the screen shows the white root window through it; a slide without its
// picture would stay white.
const std::string screenshot_until_red =
    "for i in $(seq 60); do sleep 0.5; import -window root -depth 8 ppm:during.ppm; "
    "[ \"$(convert during.ppm -format \"%[fx:p{800,512}.r*2-p{800,512}.g]\" info:)\" = 2 ] && break; done; ";

}  // namespace

// The pictures reach the screen whichever way SDL drives GL on X11: through GLX, and through EGL,
// which refuses a drawable current on two threads, so the loader needs one of its own (without it
// every picture showed as a white square). The screenshot shows the red picture on the slide.
TEST(ShowEndToEnd, PicturesShowOnEveryGlPath) {
    struct Case {
        const char* name;
        const char* environment;
    };
    const Case cases[] = {{"GLX", ""}, {"EGL", "SDL_VIDEO_X11_FORCE_EGL=1 "}};
    for (const Case& c : cases) {
        const fs::path folder = make_red_slide_show("glpath");
        ASSERT_FALSE(folder.empty());
        ASSERT_TRUE(write_tone_mp3(show_music_path(folder), 3.0));
        const std::string script =
            std::string("env ") + c.environment + "timeout 120 " + program + " > out.txt 2> err.txt & p=$!; "
            "timeout 30 xdotool search --sync --onlyvisible --class zeppelund > /dev/null; " +
            screenshot_until_red + "xdotool key Escape; wait $p; echo status $?";
        const CommandResult run = run_in_folder(folder, xvfb + "sh -c '" + script + "'");
        const std::string errors = read_text(folder / "err.txt");
        EXPECT_EQ(run.output, "status 0\n") << c.name << "\n" << errors;
        EXPECT_EQ(errors.find("texture loader"), std::string::npos) << c.name << "\n" << errors;
        const Picture during = read_ppm(folder / "during.ppm");
        ASSERT_EQ(during.width, 1280) << c.name;
        const std::uint8_t* centre = during.at(800, 512);
        EXPECT_EQ(centre[0], 255) << c.name << ": red";
        EXPECT_EQ(centre[1], 0) << c.name << ": not white";
        EXPECT_EQ(centre[2], 0) << c.name << ": not white";
        fs::remove_all(folder);
    }
}

// Start-up answers the viewer whatever stands in a file's place: a named pipe in place of the
// music, a track or the first picture is treated as a missing file, not waited on, so the show
// starts (the red slide shows) and Escape or SIGTERM ends it with status 0 (before, the black
// window ignored both).
TEST(ShowEndToEnd, NamedPipesInPlaceOfFilesDoNotHoldStartUp) {
    struct Case {
        const char* name;
        const char* pipe;  // under res/
        const char* ending_action;
        const char* expected_output;
    };
    const Case cases[] = {
        {"music", music_file_name, "xdotool key Escape", "failed to open tune\n"},
        {"scene track", "sync_scene.track", "xdotool key Escape", ""},
        {"first picture", "empty.png", "kill -TERM $p", ""},
    };
    for (const Case& c : cases) {
        const fs::path folder = make_red_slide_show("pipes");
        ASSERT_FALSE(folder.empty());
        ASSERT_TRUE(write_tone_mp3(show_music_path(folder), 3.0));
        const fs::path pipe = folder / "res" / c.pipe;
        fs::remove(pipe);
        ASSERT_TRUE(make_named_pipe(pipe)) << c.name;
        const std::string script =
            "timeout 120 " + program + " > out.txt 2> err.txt & p=$!; "
            "timeout 30 xdotool search --sync --onlyvisible --class zeppelund > /dev/null; " +
            screenshot_until_red + c.ending_action + "; wait $p; echo status $?";
        const CommandResult run = run_in_folder(folder, xvfb + "sh -c '" + script + "'");
        EXPECT_EQ(run.output, "status 0\n") << c.name << "\n" << read_text(folder / "err.txt");
        EXPECT_EQ(read_text(folder / "out.txt"), c.expected_output) << c.name;
        const Picture during = read_ppm(folder / "during.ppm");
        ASSERT_EQ(during.width, 1280) << c.name;
        EXPECT_EQ(during.at(800, 512)[0], 255) << c.name << ": the show had started";
        fs::remove_all(folder);
    }
}

// Without any display the program does not crash: it ends at once with status 0 and says nothing,
// although the show in its folder would never end by itself.
TEST(ShowEndToEnd, NoDisplayEndsQuietly) {
    const fs::path folder = make_show_folder("nodisplay");
    ASSERT_FALSE(folder.empty());
    const CommandResult run = run_in_folder(
        folder, "env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy timeout 20 " + program + " 2> /dev/null");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "");
    fs::remove_all(folder);
}
