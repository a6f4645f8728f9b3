#include "demo/show_driver.h"

#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include <unistd.h>

#include "assets/texture_loader.h"
#include "demo/show_frame.h"
#include "platform/music.h"
#include "platform/offscreen_gl.h"
#include "scenes/scene_state.h"
#include "scenes/scenes.h"
#include "tests/support/scene_gl_check.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

constexpr std::int32_t hold = static_cast<std::int32_t>(Interpolation::Hold);
constexpr std::int32_t linear = static_cast<std::int32_t>(Interpolation::Linear);

// Offscreen GL current for the renderers, in a fresh folder that the test makes the working one.
class ShowDriver : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        gl = offscreen_gl_open(64, 36, 0, error);
        ASSERT_NE(gl, nullptr) << error;
        folder = make_show_folder("timeline");
        ASSERT_FALSE(folder.empty());
        previous = fs::current_path();
        fs::current_path(folder);
    }
    void TearDown() override {
        fs::current_path(previous);
        fs::remove_all(folder);
        if (gl != nullptr) offscreen_gl_close(gl);
    }
    OffscreenGl* gl = nullptr;
    fs::path folder;
    fs::path previous;
};

struct RowCase {
    double row;
    FrameOutcome expected;
    const char* why;
};

void expect_outcomes(std::span<const RowCase> cases) {
    for (const RowCase& c : cases) EXPECT_EQ(show_frame_draw(c.row), c.expected) << "row " << c.row << ": " << c.why;
}

}  // namespace

// The scene track read from its file and evaluated at fractional rows decides each frame.
TEST_F(ShowDriver, FrameOutcomeFollowsTheSceneTrack) {
    const Keyframe scene[] = {{0, 0.0f, hold},   {10, 6.0f, hold},   {20, 2.0f, linear}, {30, 3.0f, hold},
                              {40, 8.0f, hold},  {50, 777.0f, hold}, {60, 9.0f, hold},   {70, 776.0f, hold},
                              {80, -1.0f, hold}, {90, 4.0f, hold}};
    write_track(folder, "scene", scene);
    const Keyframe values[] = {{0, 2.0f, linear}, {100, 3.0f, hold}};
    write_track(folder, "track1", values);
    ASSERT_TRUE(show_tracks_open());
    ASSERT_NE(show_track(0), nullptr);
    ASSERT_NE(show_track(6), nullptr);
    EXPECT_EQ(show_track(7), nullptr);
    const RowCase cases[] = {
        {0.0, FrameOutcome::Drawn, "scene 0 at the first key"},
        {9.999, FrameOutcome::Drawn, "held up to the next key"},
        {10.0, FrameOutcome::NothingDrawn, "6 has no scene"},
        {20.0, FrameOutcome::Drawn, "exactly 2 at the linear key's own row"},
        {20.5, FrameOutcome::NothingDrawn, "between 2 and 3 on a linear key"},
        {29.99, FrameOutcome::NothingDrawn, "still between"},
        {30.0, FrameOutcome::Drawn, "3"},
        {40.0, FrameOutcome::EndOfShow, "8"},
        {45.0, FrameOutcome::EndOfShow, "8 held"},
        {50.0, FrameOutcome::EndOfShow, "777"},
        {60.0, FrameOutcome::NothingDrawn, "9"},
        {70.0, FrameOutcome::NothingDrawn, "776"},
        {80.0, FrameOutcome::NothingDrawn, "-1"},
        {1e6, FrameOutcome::Drawn, "4 held after the last key"},
    };
    expect_outcomes(cases);
}

// Without track files every track is empty: scene 0 is drawn at every row and nothing ends the
// show.
TEST_F(ShowDriver, MissingTracksDrawSceneZero) {
    ASSERT_TRUE(show_tracks_open());
    const RowCase cases[] = {{0.0, FrameOutcome::Drawn, "no files"}, {123456.5, FrameOutcome::Drawn, "no files"}};
    expect_outcomes(cases);
}

// New keys take a track's place under the same handle, and the old ones come back; an index past
// the seven changes nothing.
TEST_F(ShowDriver, ReplacedKeysDecideTheNextFrame) {
    const Keyframe scene[] = {{0, 0.0f, hold}};
    write_track(folder, "scene", scene);
    ASSERT_TRUE(show_tracks_open());
    const ValueTrack* const handle = show_track(0);
    std::vector<Keyframe> keys = {{0, 8.0f, hold}};
    show_track_replace_keys(0, keys);
    EXPECT_EQ(show_track(0), handle);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].value, 0.0f) << "the old keys come back";
    EXPECT_EQ(show_frame_draw(5.0), FrameOutcome::EndOfShow);
    std::vector<Keyframe> beyond = {{0, 777.0f, hold}};
    show_track_replace_keys(7, beyond);
    EXPECT_EQ(beyond.size(), 1u);
}

// demo_init with the images already there: one 100 ms pause first, the missing tune reported as
// the only output, the clock started, and the shared GL state set.
TEST_F(ShowDriver, InitPausesReportsAndSetsSharedState) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    textures_ready.store(1);
    testing::internal::CaptureStdout();
    const auto start = std::chrono::steady_clock::now();
    demo_init();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "failed to open tune\n");
    EXPECT_GE(elapsed, 0.1);
    EXPECT_NE(show_track(0), nullptr);

    expect_shared_gl_state();

    // The silent clock runs from playback on.
    const double first = music_position_seconds();
    SDL_Delay(50);
    EXPECT_GT(music_position_seconds(), first);
}

namespace {

// demo_init waiting for images that never come, after the viewer has asked to end in one way;
// reaching the end of this function means the request was not answered.
[[noreturn]] void wait_for_images_after(void (*ask_to_end)()) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_EVENTS) != 0) std::_Exit(3);  // installs SDL's SIGTERM handler too
    textures_ready.store(0);
    ask_to_end();
    demo_init();
    std::_Exit(2);
}

void push_key(SDL_Keycode key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    SDL_PushEvent(&event);
}

}  // namespace

// Start-up answers the viewer while it waits for the first images: Escape, the right button, a
// close request from the window system and SIGTERM each end the show with status 0 and nothing
// printed, as they do once frames run; an arrow key does not end it.
TEST_F(ShowDriver, InitWaitingForImagesAnswersTheViewer) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* what;
        void (*ask_to_end)();
    };
    const Case cases[] = {
        {"Escape", [] { push_key(SDLK_ESCAPE); }},
        {"right button",
         [] {
             SDL_Event event{};
             event.type = SDL_MOUSEBUTTONDOWN;
             event.button.button = SDL_BUTTON_RIGHT;
             SDL_PushEvent(&event);
         }},
        {"close request",
         [] {
             SDL_Event event{};
             event.type = SDL_QUIT;
             SDL_PushEvent(&event);
         }},
        {"SIGTERM", [] { std::raise(SIGTERM); }},
        {"Right, then Escape", [] { push_key(SDLK_RIGHT); push_key(SDLK_ESCAPE); }},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(wait_for_images_after(c.ask_to_end), ::testing::ExitedWithCode(0), "") << c.what;
    }
    // Without a request the wait goes on: the death test's child must not end by itself.
    EXPECT_EXIT(
        {
            alarm(2);  // ends the child by SIGALRM once it has waited that long
            wait_for_images_after([] { push_key(SDLK_LEFT); });
        },
        ::testing::KilledBySignal(SIGALRM), "")
        << "an arrow key ends nothing";
}

// demo_init draws the first frame during its pause to get the compiling done, but nothing of it
// may be seen or change the show: the back buffer is black again and the scenes' state is that of
// the start, whichever scene row 0 names. The buffer is white before, so that black shows it was
// cleared.
TEST_F(ShowDriver, InitDrawsTheFirstFrameUnseen) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    textures_ready.store(1);
    struct Case {
        const char* what;
        float scene;
    };
    const Case cases[] = {{"white slide", 3.0f}, {"particles", 2.0f}, {"tile scroll", 1.0f}};
    const auto centre_grey = [] {
        unsigned char pixel[4] = {1, 1, 1, 1};
        glReadPixels(32, 18, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        return pixel[0] + pixel[1] + pixel[2];
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Keyframe scene[] = {{0, c.scene, hold}};
        const Keyframe full[] = {{0, 1.0f, hold}};
        write_track(folder, "scene", scene);
        write_track(folder, "track1", full);
        scene_state_reset();
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ASSERT_GT(centre_grey(), 0);
        testing::internal::CaptureStdout();
        demo_init();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(particle_store, nullptr);
        EXPECT_EQ(particle_random_state, 1u);
        EXPECT_EQ(tile_scroll_start, -1.0);
        EXPECT_EQ(centre_grey(), 0) << "the back buffer shows nothing of it";
    }
}
