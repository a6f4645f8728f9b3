// The rehearsal as its author meets it: zeppelund-rehearse in a window of this test's own X server
// (ctest runs the test inside scripts/with-xvfb), SDL's dummy audio, a fixture show whose timeline
// text the test edits on disk while it plays, screenshots with ImageMagick's import.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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
           "\n0 slide_texture 0\n0 slide_x 0\n0 slide_y 0\n0 slide_z 0\nend at 400\n";
}

Picture screenshot(const fs::path& folder) {
    const CommandResult shot = run_in_folder(folder, "import -window root -depth 8 ppm:shot.ppm");
    return shot.status == 0 ? read_ppm(folder / "shot.ppm") : Picture{};
}

// Polls screenshots until the condition holds, for at most a generous deadline; how long it took
// is printed, never asserted. false when the deadline passed.
bool wait_for_picture(const fs::path& folder, const char* what, const std::function<bool(const Picture&)>& holds) {
    const double start = monotonic_seconds();
    while (monotonic_seconds() - start < 20.0) {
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

}  // namespace

// Saving a new value shows it; a broken edit keeps the old tracks playing and puts the error
// (file, line, why) on screen; fixing it, this time by renaming a new file over the old one as
// editors do, clears the error and shows the fixed value.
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
        if (!std::freopen(out.c_str(), "w", stdout)) std::_Exit(3);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        execl(program.c_str(), program.c_str(), "--show", folder.path.c_str(), "--timeline", timeline.c_str(),
              "--window", "640x360", static_cast<char*>(nullptr));
        std::_Exit(4);
    }

    const auto grey_near = [](int expected) {
        return [expected](const Picture& p) { return std::abs(centre_grey(p) - expected) <= 12 && !error_shown(p); };
    };
    EXPECT_TRUE(wait_for_picture(folder.path, "first picture at 0.2", grey_near(51)));

    ASSERT_TRUE(write_text(timeline, slide_timeline("0.8")));
    EXPECT_TRUE(wait_for_picture(folder.path, "saved 0.8", grey_near(204)));

    ASSERT_TRUE(write_text(timeline, slide_timeline("bright")));
    EXPECT_TRUE(wait_for_picture(folder.path, "broken edit: error shown, old value kept",
                                 [](const Picture& p) { return error_shown(p) && std::abs(centre_grey(p) - 204) <= 12; }));

    const fs::path replacement = folder.path / "timeline.txt.new";
    ASSERT_TRUE(write_text(replacement, slide_timeline("0.5")));
    fs::rename(replacement, timeline);
    EXPECT_TRUE(wait_for_picture(folder.path, "fixed by rename: 0.5, no error", grey_near(128)));

    run_in_folder(folder.path, "xdotool key Escape");
    int status = -1;
    for (int i = 0; i < 200 && waitpid(child, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (waitpid(child, &status, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        ADD_FAILURE() << "Escape did not end the rehearsal";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string output = read_text(folder.path / "stdout.txt");
    EXPECT_NE(output.find(timeline.string() + ":3: 'bright' is neither a number nor a picture's name"), std::string::npos)
        << output;
}
