// The rehearsal as its author meets it: zeppelund-rehearse in a window of this test's own X server
// (ctest runs the test inside scripts/with-xvfb), SDL's dummy audio, a fixture show whose timeline
// text the test edits on disk while it plays, screenshots with ImageMagick's import.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "tests/support/media_fixtures.h"
#include "platform/monotonic_clock.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

const std::string program = REHEARSE_PROGRAM;

// Scene 3, the plain slide over the whole picture, at this brightness; the show ends far away.
std::string slide_timeline(const std::string& brightness) {
    return "tempo 8 4\nscene 3 at 0\n0 slide_brightness " + brightness +
           "\n0 slide_texture none\n0 slide_x 0\n0 slide_y 0\n0 slide_z 0\nend at 400\n";
}

Picture screenshot(const fs::path& folder) {
    const CommandResult shot = run_in_folder(folder, "import -window root -depth 8 ppm:shot.ppm");
    return shot.status == 0 ? read_ppm(folder / "shot.ppm") : Picture{};
}

// Polls screenshots until the condition holds, for at most a generous deadline; how long it took
// is printed, never asserted. false when the deadline passed.
bool wait_for_picture(const fs::path& folder, const char* what, const std::function<bool(const Picture&)>& holds) {
    const double start = monotonic_seconds();
    while (monotonic_seconds() - start < 60.0) {
        const Picture picture = screenshot(folder);
        if (picture.width > 0 && holds(picture)) {
            std::printf("%s: seen after %.2f s\n", what, monotonic_seconds() - start);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The screen is 1280x1024 and the 640x360 window sits in its middle (no window manager moves it).
constexpr int window_x = 320, window_y = 332, window_w = 640, window_h = 360;

int centre_grey(const Picture& p) { return p.at(window_x + window_w / 2, window_y + window_h / 2)[1]; }

// The error panel: red along the bottom of the window.
bool error_shown(const Picture& p) {
    for (int y = window_y + window_h - 30; y < window_y + window_h - 8; ++y) {
        for (int x = window_x + 8; x < window_x + 200; ++x) {
            const std::uint8_t* c = p.at(x, y);
            if (c[0] > 120 && c[0] > 2 * c[1] + 30) return true;
        }
    }
    return false;
}

// The first key's value of a track file in the show's res/, or NaN when there is none.
float first_value(const fs::path& folder, const char* track) {
    const std::vector<std::uint8_t> bytes = read_bytes(folder / "res" / (std::string("sync_") + track + ".track"));
    if (bytes.size() < 13) return std::nanf("");
    float value = 0;
    std::memcpy(&value, &bytes[8], sizeof value);
    return value;
}

}  // namespace

// Saving a new value shows it; a broken edit keeps the old tracks playing and puts the error
// (file, line, why) on screen; fixing it, this time by renaming a new file over the old one as
// editors do, clears the error and shows the fixed value. With --write-tracks every good load is
// written into res/ and a broken one is not; W writes the last good one again. Errors go to stderr.
TEST(RehearseEndToEnd, ReloadsTheTimelineAndShowsItsErrors) {
    TempDir folder("rehearse");
    ASSERT_TRUE(std::filesystem::create_directories(folder.path / "res"));
    ASSERT_TRUE(write_tone_mp3(show_music_path(folder.path), 2.0));
    const fs::path timeline = folder.path / "timeline.txt";
    ASSERT_TRUE(write_text(timeline, slide_timeline("0.2")));

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string out = folder / "stdout.txt";
        const std::string err = folder / "stderr.txt";
        if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) std::_Exit(3);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        execl(program.c_str(), program.c_str(), "--show", folder.path.c_str(), "--timeline", timeline.c_str(),
              "--window", "640x360", "--write-tracks", static_cast<char*>(nullptr));
        std::_Exit(4);
    }

    const auto grey_near = [](int expected) {
        return [expected](const Picture& p) { return std::abs(centre_grey(p) - expected) <= 12 && !error_shown(p); };
    };
    EXPECT_TRUE(wait_for_picture(folder.path, "first picture at 0.2", grey_near(51)));
    EXPECT_EQ(first_value(folder.path, "track1"), 0.2f);  // scene 3's slide_brightness
    EXPECT_EQ(first_value(folder.path, "scene"), 3.0f);

    ASSERT_TRUE(write_text(timeline, slide_timeline("0.8")));
    EXPECT_TRUE(wait_for_picture(folder.path, "saved 0.8", grey_near(204)));
    EXPECT_EQ(first_value(folder.path, "track1"), 0.8f);

    ASSERT_TRUE(write_text(timeline, slide_timeline("bright")));
    EXPECT_TRUE(wait_for_picture(folder.path, "broken edit: error shown, old value kept",
                                 [](const Picture& p) { return error_shown(p) && std::abs(centre_grey(p) - 204) <= 12; }));
    EXPECT_EQ(first_value(folder.path, "track1"), 0.8f);

    const fs::path replacement = folder.path / "timeline.txt.new";
    ASSERT_TRUE(write_text(replacement, slide_timeline("0.5")));
    fs::rename(replacement, timeline);
    EXPECT_TRUE(wait_for_picture(folder.path, "fixed by rename: 0.5, no error", grey_near(128)));
    EXPECT_EQ(first_value(folder.path, "track1"), 0.5f);

    // W writes them again, here after they were taken away.
    for (const char* track : {"scene", "track1", "track2", "track3", "track4", "track5", "track6"})
        fs::remove(folder.path / "res" / (std::string("sync_") + track + ".track"));
    run_in_folder(folder.path, "xdotool key w");
    for (int i = 0; i < 600 && !fs::exists(folder.path / "res/sync_track6.track"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(first_value(folder.path, "track1"), 0.5f);
    EXPECT_EQ(first_value(folder.path, "track5"), 0.0f);  // slide_z

    run_in_folder(folder.path, "xdotool key Escape");
    int status = -1;
    for (int i = 0; i < 600 && waitpid(child, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (waitpid(child, &status, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        ADD_FAILURE() << "Escape did not end the rehearsal";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string errors = read_text(folder.path / "stderr.txt");
    EXPECT_NE(errors.find(timeline.string() + ":3: 'bright' is not a number, and slide_brightness takes a number"), std::string::npos)
        << errors;
    const std::string output = read_text(folder.path / "stdout.txt");
    EXPECT_EQ(output.find("'bright'"), std::string::npos) << output;
    EXPECT_NE(output.find("wrote the tracks of " + timeline.string()), std::string::npos) << output;
}
