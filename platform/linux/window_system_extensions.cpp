/*
 * Asks GLX for the extension string of the display's default screen, which needs only the X
 * connection that SDL already holds.
 */
#include "platform/window_system_extensions.h"

#include <GL/glx.h>
#include <SDL.h>
#include <SDL_syswm.h>

const char* platform_window_system_extensions(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return nullptr;
    Display* display = info.info.x11.display;
    return glXQueryExtensionsString(display, DefaultScreen(display));
}
