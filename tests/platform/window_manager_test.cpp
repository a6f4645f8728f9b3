// Whether a window manager is there, on the X server this test runs in (its own Xvfb, see
// CMakeLists.txt), with no window manager, then with the marks one leaves on the root window as the
// window-manager standard has it: a stand-in sets them through its own connection to the server.
#include "platform/window_manager.h"

#include <SDL.h>
#include <gtest/gtest.h>
// After GoogleTest: Xlib's macros (None, Bool) would rewrite its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

void set_check(Display* display, Window on, Atom check, Window named) {
    XChangeProperty(display, on, check, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&named), 1);
}

}  // namespace

TEST(WindowManager, PresentOnlyWhenOneAnnouncesItself) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    Display* stand_in = XOpenDisplay(nullptr);
    ASSERT_NE(stand_in, nullptr);
    const Window root = DefaultRootWindow(stand_in);
    const Atom check = XInternAtom(stand_in, "_NET_SUPPORTING_WM_CHECK", False);

    XDeleteProperty(stand_in, root, check);
    XSync(stand_in, False);
    EXPECT_FALSE(platform_window_manager_present(window)) << "a bare server";

    const Window supporting = XCreateSimpleWindow(stand_in, root, 0, 0, 1, 1, 0, 0, 0);
    const Window other = XCreateSimpleWindow(stand_in, root, 0, 0, 1, 1, 0, 0, 0);
    struct Case {
        const char* what;
        Window root_names;
        Window supporting_names;  // None: the supporting window has no such property
        bool present;
    };
    const Case cases[] = {
        {"root and supporting window name the supporting window", supporting, supporting, true},
        {"the supporting window lacks its own mark", supporting, None, false},
        {"the supporting window names another", supporting, other, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_check(stand_in, root, check, c.root_names);
        if (c.supporting_names == None) {
            XDeleteProperty(stand_in, supporting, check);
        } else {
            set_check(stand_in, supporting, check, c.supporting_names);
        }
        XSync(stand_in, False);
        EXPECT_EQ(platform_window_manager_present(window), c.present);
    }

    // A window manager that has gone: the root still names its window, which no longer exists.
    set_check(stand_in, root, check, supporting);
    set_check(stand_in, supporting, check, supporting);
    XDestroyWindow(stand_in, supporting);
    XSync(stand_in, False);
    EXPECT_FALSE(platform_window_manager_present(window)) << "the named window is gone";

    XDeleteProperty(stand_in, root, check);
    XDestroyWindow(stand_in, other);
    XCloseDisplay(stand_in);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
