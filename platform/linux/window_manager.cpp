#include "platform/window_manager.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// The window named by the property on `window`, or None when it is missing or not one window.
// A window that no longer exists fails the request; the caller's error handler keeps Xlib from
// ending the process over it.
Window supporting_window(Display* display, Window window, Atom check) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window named = None;
    if (XGetWindowProperty(display, window, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        type == XA_WINDOW && format == 32 && count == 1 && data != nullptr) {
        named = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data != nullptr) XFree(data);
    return named;
}

int ignore_error(Display*, XErrorEvent*) { return 0; }

}  // namespace

bool platform_window_manager_present(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return true;
    Display* display = info.info.x11.display;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;  // no client ever named the atom: no window manager has run
    // A window manager that has gone leaves the root's property naming a window that is gone too.
    // Each request waits for its reply, and its error with it: no extra round trip is needed to
    // catch one (on a loaded machine every round trip to the server can cost milliseconds).
    int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(ignore_error);
    const Window named = supporting_window(display, DefaultRootWindow(display), check);
    const bool present = named != None && supporting_window(display, named, check) == named;
    XSetErrorHandler(previous);
    return present;
}
