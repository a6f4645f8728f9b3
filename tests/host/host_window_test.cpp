// Runs inside its own Xvfb (see CMakeLists.txt): real windows, real GLX surfaces.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/display_host.h"
#include "host/host_input.h"
#include "host/host_surface.h"
#include "platform/window_manager.h"
#include "scenes/scene_view.h"

namespace {

class HostWindow : public ::testing::Test {
protected:
    void SetUp() override {
        display_host = DisplayHost{};
        ASSERT_TRUE(host_open_video(display_host)) << SDL_GetError();
        ASSERT_GT(display_host.display_mode.w, 0);
        SDL_ShowCursor(SDL_ENABLE);
    }
    void TearDown() override {
        if (display_host.context != nullptr) SDL_GL_DeleteContext(display_host.context);
        if (display_host.window != nullptr) SDL_DestroyWindow(display_host.window);
        display_host = DisplayHost{};
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

GLint gl_integer(GLenum what) {
    GLint value = -1;
    glGetIntegerv(what, &value);
    return value;
}

// The window every path must give: borderless and full screen at the desktop's mode (what makes
// window managers and compositors give it the whole output), at (0, 0), the desktop's size, cursor
// hidden, the main context current on it. Full screen is a request to the window manager: on an X
// server without one (as this test's own) it is not made, and the window covers the desktop as it is.
void expect_host_window(const std::string& name) {
    ASSERT_NE(display_host.window, nullptr) << name;
    ASSERT_NE(display_host.context, nullptr) << name;
    EXPECT_EQ(SDL_GL_GetCurrentContext(), display_host.context) << name;
    EXPECT_TRUE(SDL_GetWindowFlags(display_host.window) & SDL_WINDOW_BORDERLESS) << name;
    EXPECT_TRUE(SDL_GetWindowFlags(display_host.window) & SDL_WINDOW_SHOWN) << name;
    const bool full_screen =
        (SDL_GetWindowFlags(display_host.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
    EXPECT_EQ(full_screen, platform_window_manager_present(display_host.window)) << name;
    int x = -1, y = -1, w = 0, h = 0;
    SDL_GetWindowPosition(display_host.window, &x, &y);
    SDL_GetWindowSize(display_host.window, &w, &h);
    EXPECT_EQ(x, 0) << name;
    EXPECT_EQ(y, 0) << name;
    EXPECT_EQ(w, display_host.display_mode.w) << name;
    EXPECT_EQ(h, display_host.display_mode.h) << name;
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE) << name;
    EXPECT_EQ(gl_integer(GL_DEPTH_TEST), 0) << name;  // nothing set before the host's defaults
    EXPECT_GE(gl_integer(GL_DEPTH_BITS), 24) << name;
    EXPECT_EQ(gl_integer(GL_ALPHA_BITS), 8) << name;
    EXPECT_EQ(gl_integer(GL_DOUBLEBUFFER), GL_TRUE) << name;
}

}  // namespace

// The negotiation driven by the probe's answer. This X server offers at most 4 samples, so 4 stands
// for "the platform has the format" and a count above any X server's for "it has not".
TEST_F(HostWindow, SurfaceNegotiationBothWays) {
    struct Case {
        const char* name;
        bool extension_present;
        int samples;
        bool multisampled;
    };
    const Case cases[] = {
        {"no extension: single-sample path", false, 4, false},
        {"extension and format: multisample path", true, 4, true},
        {"extension without format: single-sample path", true, 64, false},
    };
    for (const Case& c : cases) {
        const bool opened = host_open_multisample_surface(display_host, c.extension_present, c.samples);
        ASSERT_EQ(opened, c.multisampled) << c.name;
        if (!opened) {
            EXPECT_EQ(display_host.window, nullptr) << c.name;
            EXPECT_EQ(display_host.context, nullptr) << c.name;
            ASSERT_TRUE(host_open_single_sample_surface(display_host)) << c.name << ": " << SDL_GetError();
        }
        expect_host_window(c.name);
        EXPECT_EQ(gl_integer(GL_SAMPLE_BUFFERS), c.multisampled ? 1 : 0) << c.name;
        if (c.multisampled) {
            EXPECT_GE(gl_integer(GL_SAMPLES), c.samples) << c.name;
            EXPECT_EQ(gl_integer(GL_STENCIL_BITS), 8) << c.name;
        }
        SDL_GL_DeleteContext(display_host.context);
        SDL_DestroyWindow(display_host.window);
        display_host.context = nullptr;
        display_host.window = nullptr;
        SDL_ShowCursor(SDL_ENABLE);
    }
}

// The viewport follows the drawable, not the desktop mode: at start-up, and again after the window
// system changes the window's size (here the test itself, as a window manager or a compositor's
// configure would), handled by the same event functions the show's loop and start-up use.
TEST_F(HostWindow, ViewportFollowsTheDrawableThroughSizeChanges) {
    ASSERT_TRUE(host_open_single_sample_surface(display_host));
    const auto viewport_now = [] {
        GLint v[4] = {};
        glGetIntegerv(GL_VIEWPORT, v);
        return std::vector<int>{v[0], v[1], v[2], v[3]};
    };
    const auto planned = [](int width, int height) {
        const ViewportPlan plan = plan_viewport(width, height);
        return std::vector<int>{plan.x, plan.y, plan.width, plan.height};
    };
    display_host.set_viewport();
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(display_host.window, &width, &height);
    EXPECT_EQ(width, display_host.display_mode.w);
    EXPECT_EQ(height, display_host.display_mode.h);
    EXPECT_EQ(viewport_now(), planned(width, height));

    SDL_SetWindowFullscreen(display_host.window, 0);
    struct Size {
        int width;
        int height;
    };
    // Narrower than 16:9 (bars), wider (cut off), and inside the band (the whole window).
    for (const Size size : {Size{800, 600}, Size{1000, 500}, Size{1366, 768}}) {
        SDL_SetWindowSize(display_host.window, size.width, size.height);
        glViewport(0, 0, 1, 1);  // only a handled size change can bring the right one back
        bool ended = false;
        for (int i = 0; i < 200 && viewport_now() != planned(size.width, size.height); ++i) {
            SDL_Delay(10);
            ended = ended || host_handle_pending_events();
        }
        EXPECT_FALSE(ended);
        SDL_GL_GetDrawableSize(display_host.window, &width, &height);
        EXPECT_EQ(width, size.width);
        EXPECT_EQ(height, size.height);
        EXPECT_EQ(viewport_now(), planned(size.width, size.height)) << size.width << "x" << size.height;
    }
}

// The probe finds the extension on this GL (Mesa has it) and leaves nothing behind: no current
// context, and no event that would end the loop.
TEST_F(HostWindow, ProbeLeavesNothingThatEndsTheLoop) {
    EXPECT_TRUE(host_probe_multisample_extension());
    EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PollEvent(&event)) EXPECT_FALSE(host_handle_event(event)) << "event type " << event.type;
}

namespace {

constexpr GLuint shared_name = 7;
constexpr std::uint8_t shared_pixel[4] = {10, 20, 30, 255};
std::atomic<int> uploads_done{0};

// A loader routine: uploads one texel into the context current on its thread.
int upload_shared_texel(void*) {
    glBindTexture(GL_TEXTURE_2D, shared_name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, shared_pixel);
    glFinish();
    uploads_done.store(1);
    return 0;
}

}  // namespace

// The loader's own surface: its context current on the loader thread, on a drawable that is not
// the host window, and what it uploads is visible under the same name in the main context, which
// stays current on the main thread. Runs under GLX and under EGL (see CMakeLists.txt): EGL refuses
// a drawable current on two threads, which is why the loader has its own.
TEST_F(HostWindow, LoaderThreadUploadsThroughItsOwnSurface) {
    ASSERT_TRUE(host_open_single_sample_surface(display_host));
    const LoaderSurface surface = host_make_loader_surface(display_host);
    ASSERT_NE(surface.context, nullptr) << SDL_GetError();
    EXPECT_NE(surface.window, display_host.window);
    EXPECT_FALSE(SDL_GetWindowFlags(surface.window) & SDL_WINDOW_SHOWN);
    EXPECT_EQ(SDL_GL_GetCurrentContext(), display_host.context);
    EXPECT_FALSE(glIsTexture(shared_name));

    uploads_done.store(0);
    ASSERT_TRUE(host_start_loader_thread(surface, upload_shared_texel));
    for (int i = 0; i < 1000 && uploads_done.load() == 0; ++i) SDL_Delay(10);
    ASSERT_EQ(uploads_done.load(), 1);
    EXPECT_EQ(SDL_GL_GetCurrentContext(), display_host.context);

    EXPECT_TRUE(glIsTexture(shared_name));
    glBindTexture(GL_TEXTURE_2D, shared_name);
    std::uint8_t pixel[4] = {};
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], shared_pixel[0]);
    EXPECT_EQ(pixel[1], shared_pixel[1]);
    EXPECT_EQ(pixel[2], shared_pixel[2]);
}

// A context that cannot be made current on the loader thread is reported on stderr and refused,
// without running the routine, so that the host loads on the main thread instead: a drawable
// without GL, no context at all, and under EGL the main context on the host window, busy on the
// main thread (what the loader used to get; GLX lets that pass).
TEST_F(HostWindow, LoaderThatCannotBeMadeCurrentIsRefusedAndSaysSo) {
    ASSERT_TRUE(host_open_single_sample_surface(display_host));
    const LoaderSurface surface = host_make_loader_surface(display_host);
    ASSERT_NE(surface.context, nullptr) << SDL_GetError();
    SDL_Window* plain_window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
    ASSERT_NE(plain_window, nullptr) << SDL_GetError();
    struct Case {
        const char* what;
        LoaderSurface surface;
        const char* message;
    };
    std::vector<Case> cases = {
        {"a drawable without GL", {plain_window, surface.context},
         "texture loader: its GL context cannot be made current on its thread"},
        {"no context", {display_host.window, nullptr}, "texture loader: no GL context of its own"},
    };
    const char* egl = std::getenv("SDL_VIDEO_X11_FORCE_EGL");
    if (egl != nullptr && std::string(egl) == "1") {
        cases.push_back({"the main context, busy on the main thread", {display_host.window, display_host.context},
                         "texture loader: its GL context cannot be made current on its thread"});
    }
    for (const Case& c : cases) {
        uploads_done.store(0);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(host_start_loader_thread(c.surface, upload_shared_texel)) << c.what;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(c.message), std::string::npos) << c.what << ": " << said;
        EXPECT_EQ(uploads_done.load(), 0) << c.what;
        EXPECT_EQ(SDL_GL_GetCurrentContext(), display_host.context) << c.what;
    }
    SDL_DestroyWindow(plain_window);
}

namespace {

std::atomic<int> loader_reports{0};
int frames_run = 0;

int reporting_loader(void* loader_context) {
    const bool current = loader_context != nullptr && SDL_GL_GetCurrentContext() == loader_context &&
                         loader_context != display_host.context &&
                         SDL_GL_GetCurrentWindow() != display_host.window;
    std::fprintf(stderr, "loader %s\n", current ? "current" : "not current");
    loader_reports.store(1);
    return 0;
}

void reporting_init() {
    // The loader was started before init; wait for its report so that the output has one order.
    for (int i = 0; i < 500 && loader_reports.load() == 0; ++i) SDL_Delay(10);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const bool main_current = SDL_GL_GetCurrentContext() == display_host.context;
    // Sized or not, not the size itself: death test patterns on Windows have no character classes.
    std::fprintf(stderr, "init %s viewport %s depth test %d\n", main_current ? "main" : "other",
                 viewport[2] > 0 && viewport[3] > 0 ? "sized" : "empty", static_cast<int>(glIsEnabled(GL_DEPTH_TEST)));
}

// Asks to end on its first turn; a second frame would show in the output.
void reporting_frame() {
    std::fprintf(stderr, "frame %d\n", ++frames_run);
    SDL_Event escape{};
    escape.type = SDL_KEYDOWN;
    escape.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&escape);
}

}  // namespace

// The whole start-up as the program runs it: the loader with its own context already current on its
// own drawable before init,
// init once with the main context, viewport and defaults, then frames until Escape, and exit 0.
TEST(HostRun, StartsLoaderThenInitThenFramesAndExitsZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(display_host.run_display_host(reporting_init, reporting_frame, reporting_loader),
                ::testing::ExitedWithCode(0), "^loader current\ninit main viewport sized depth test 1\nframe 1\n$");
}
