// The four hosts of the show's core, each one's frame step run on one scripted clock, offscreen:
// the desktop program's demo_frame, the capture's capture_frame_step on its exact clock, the
// rehearsal's rehearse_frame_row and rehearse_frame_draw, and the web page's, which is the core's
// show_frame_step itself (page_show.cpp draws nothing else). They must find the same rows and draw
// the same pictures, byte for byte.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/texture_loader.h"
#include "demo/show_driver.h"
#include "platform/offscreen_gl.h"
#include "scenes/scene_state.h"
#include "scenes/scene_view.h"
#include "tests/support/test_files.h"
#include "timeline/track_catalogue.h"
#include "tools/capture/capture_clock.h"
#include "tools/rehearse/rehearse_frame.h"

namespace fs = std::filesystem;

namespace {

constexpr int width = 160;
constexpr int height = 90;
constexpr std::int32_t hold = static_cast<std::int32_t>(Interpolation::Hold);
constexpr std::int32_t linear = static_cast<std::int32_t>(Interpolation::Linear);

// The scripted clock: the music position of each frame, and a monotonic clock that moves on by
// frame_seconds from one frame to the next and by present_seconds while a frame is presented.
struct Script {
    std::vector<double> positions;
    double frame_seconds = 0.0;
    double present_seconds = 0.0;
};

struct HostRun {
    std::vector<double> rows;
    std::vector<std::vector<std::uint8_t>> pictures;
};

struct ScriptedClock {
    const Script* script = nullptr;
    std::size_t frame = 0;
    double now = 100.0;
    HostRun* run = nullptr;
};

ScriptedClock scripted;

bool opens() { return true; }
bool opens_music(const char*) { return true; }
void play() { scripted.frame = 0; }
double position() { return scripted.script->positions[scripted.frame]; }
double now_seconds() { return scripted.now; }
void read_back_picture() {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    scripted.run->pictures.push_back(std::move(pixels));
    scripted.now += scripted.script->present_seconds;
}
bool ready() { return true; }

// A heard clock without a transport, as the web page's.
constexpr ShowClock heard_clock{opens, opens_music, play, position, nullptr, nullptr, nullptr, nullptr, nullptr};

bool not_paused() { return false; }
void no_pause(bool) {}
void no_seek(double) {}
MusicSource* no_music(MusicSource*) { return nullptr; }
// The rehearsal's: a heard clock with a transport, never paused nor moved by these scripts.
constexpr ShowClock transport_clock{opens,   opens_music, play,     position, not_paused,
                                    no_pause, no_seek,    no_music, nullptr};

enum class Host { Desktop, Web, Rehearsal, Capture };
const char* host_name(Host host) {
    switch (host) {
        case Host::Desktop: return "desktop";
        case Host::Web: return "web";
        case Host::Rehearsal: return "rehearsal";
        case Host::Capture: return "capture";
    }
    return "";
}

class ShowHosts : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        gl = offscreen_gl_open(width, height, 0, error);
        ASSERT_NE(gl, nullptr) << error;
        folder = make_show_folder("hosts");
        ASSERT_FALSE(folder.empty());
        previous = fs::current_path();
        fs::current_path(folder);
        scene_set_projection(width, height);
        scene_set_gl_defaults();
        scene_set_shared_gl_state();
        // Every picture plain white, so that the stars show.
        DecodedImage white;
        white.width = 4;
        white.height = 4;
        white.pixels.assign(4 * 4 * 4, 0xff);
        for (std::uint32_t name = 1; name <= picture_count; ++name) ASSERT_TRUE(upload_texture_image(white, name));
    }
    void TearDown() override {
        fs::current_path(previous);
        fs::remove_all(folder);
        if (gl != nullptr) offscreen_gl_close(gl);
    }

    // The host's frames over the whole script, from the show's start.
    HostRun play_frames(Host host, const Script& script, int capture_fps = 0) {
        HostRun result;
        scripted = ScriptedClock{&script, 0, 100.0, &result};
        scene_state_reset();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        ShowImports imports{heard_clock, now_seconds, read_back_picture, nullptr, ready};
        if (host == Host::Rehearsal) imports.clock = transport_clock;
        if (host == Host::Capture) {
            capture_clock_set_plan(CapturePlan{0.0, capture_fps, std::nullopt, std::nullopt});
            imports.clock = capture_clock();
        }
        show_core_start(imports);
        EXPECT_TRUE(show_open().tracks);
        show_play();
        for (std::size_t frame = 0; frame < script.positions.size(); ++frame) {
            scripted.frame = frame;
            const std::size_t pictures = result.pictures.size();
            switch (host) {
                case Host::Desktop:
                    demo_frame();  // answers nothing: its rows are compared through its pictures
                    break;
                case Host::Web:
                    result.rows.push_back(show_frame_step().row);
                    break;
                case Host::Rehearsal: {
                    const double row = rehearse_frame_row(TransportLoop{}, -1);
                    rehearse_frame_draw(row);
                    read_back_picture();
                    show_presented();
                    result.rows.push_back(row);
                    break;
                }
                case Host::Capture:
                    capture_frame_step(static_cast<std::int64_t>(frame));
                    result.rows.push_back(capture_frame_row(CapturePlan{0.0, capture_fps, {}, {}},
                                                            static_cast<std::int64_t>(frame)));
                    break;
            }
            EXPECT_EQ(result.pictures.size(), pictures + 1) << host_name(host) << " frame " << frame;
            scripted.now += script.frame_seconds;
        }
        return result;
    }

    OffscreenGl* gl = nullptr;
    fs::path folder;
    fs::path previous;
};

void expect_same_pictures(const HostRun& a, const HostRun& b, const char* what) {
    ASSERT_EQ(a.pictures.size(), b.pictures.size()) << what;
    for (std::size_t i = 0; i < a.pictures.size(); ++i)
        EXPECT_TRUE(a.pictures[i] == b.pictures[i]) << what << " frame " << i;
}

}  // namespace

// A clock that moves on every frame and presentations that take no time: the aim stays at 0, so
// every heard host's row is the music position's own, the capture's exact row at the same times.
// Through the star field, the tile wall and a slide, with values moving linearly between keys.
TEST_F(ShowHosts, EveryHostFindsTheSameRowsAndPictures) {
    const Keyframe scene[] = {{0, 2.0f, hold}, {6, 0.0f, hold}, {12, 3.0f, hold}};
    ASSERT_TRUE(write_track(folder, "scene", scene));
    const Keyframe turn[] = {{0, 0.0f, linear}, {20, 180.0f, hold}};
    ASSERT_TRUE(write_track(folder, "track1", turn));
    const Keyframe depth[] = {{0, -2.0f, linear}, {20, 1.0f, hold}};
    ASSERT_TRUE(write_track(folder, "track4", depth));
    // 32 frames a second: every time and every row (n x 20 / 32) is exact in binary.
    constexpr int fps = 32;
    Script script;
    for (int n = 0; n < 28; ++n) script.positions.push_back(n / double{fps});

    const HostRun capture = play_frames(Host::Capture, script, fps);
    ASSERT_EQ(capture.rows.size(), script.positions.size());
    for (std::size_t n = 0; n < capture.rows.size(); ++n) EXPECT_EQ(capture.rows[n], n * 20.0 / fps);
    for (const Host host : {Host::Web, Host::Rehearsal}) {
        const HostRun heard = play_frames(host, script);
        EXPECT_EQ(heard.rows, capture.rows) << host_name(host);
        expect_same_pictures(heard, capture, host_name(host));
    }
    expect_same_pictures(play_frames(Host::Desktop, script), capture, "desktop");
    // The pictures do differ from frame to frame: the comparison above compares something.
    EXPECT_FALSE(capture.pictures[1] == capture.pictures[2]);
    EXPECT_FALSE(capture.pictures[9] == capture.pictures[10]);
}

// Frames that read a music position standing still (waiting for its sound, a slow audio callback)
// while the aim still settles, so their rows move on: the star field holds its step, and its
// picture stays that of the frame before until the position moves again, on every heard host.
TEST_F(ShowHosts, HeardHostsHoldTheStarFieldWhileTheMusicStandsStill) {
    const Keyframe scene[] = {{0, 2.0f, hold}};
    ASSERT_TRUE(write_track(folder, "scene", scene));
    Script script;
    script.frame_seconds = 1.0 / 60;
    script.present_seconds = 0.005;
    for (int n = 1; n <= 6; ++n) script.positions.push_back(n / 60.0);
    for (int n = 0; n < 3; ++n) script.positions.push_back(6 / 60.0);  // held
    for (int n = 7; n <= 9; ++n) script.positions.push_back(n / 60.0);

    const HostRun web = play_frames(Host::Web, script);
    for (std::size_t n = 6; n < 9; ++n) {
        EXPECT_GT(web.rows[n], web.rows[n - 1]) << "frame " << n << ": the aim moves the row on";
        EXPECT_TRUE(web.pictures[n] == web.pictures[5]) << "frame " << n << ": the stars hold";
    }
    EXPECT_FALSE(web.pictures[9] == web.pictures[8]) << "the stars move on with the music";
    EXPECT_FALSE(web.pictures[4] == web.pictures[5]);

    const HostRun rehearsal = play_frames(Host::Rehearsal, script);
    EXPECT_EQ(rehearsal.rows, web.rows);
    expect_same_pictures(rehearsal, web, "rehearsal");
    expect_same_pictures(play_frames(Host::Desktop, script), web, "desktop");
}
