#include "host/host_surface.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "platform/window_manager.h"
#include "platform/window_system_extensions.h"

#include <cstring>
#include <initializer_list>

namespace {

void close_surface(DisplayHost& host) {
    if (host.context != nullptr) SDL_GL_DeleteContext(host.context);
    if (host.window != nullptr) SDL_DestroyWindow(host.window);
    host.context = nullptr;
    host.window = nullptr;
}

// Creates the window with the attributes set now (the GL platform picks the format here) and the
// main context on it.
bool open_window_and_context(DisplayHost& host, Uint32 extra_flags, const char* title = "", int x = 0, int y = 0,
                             int width = 0, int height = 0) {
    const bool show_window = width == 0 && height == 0;
    if (show_window) {
        // The show's window: the whole output, undecorated, made hidden so that full screen can be
        // asked for before it is shown (as SDL does for the flag at creation).
        width = host.display_mode.w;
        height = host.display_mode.h;
        extra_flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN;
    } else {
        extra_flags |= SDL_WINDOW_SHOWN;
    }
    // On a scaled display the drawable has the output's real pixels, not the scaled-down size.
    const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | extra_flags;
    host.window = SDL_CreateWindow(title, x, y, width, height, flags);
    if (host.window == nullptr) return false;
    if (show_window) {
        // Full screen at the desktop's own mode is what makes compositors and window managers give
        // the window the whole output above their panels; a plain borderless window of that size
        // gets tiled or placed under a title bar. It is a request to the window manager, and SDL
        // waits 100 ms for the window to change in answer: on a bare X server nobody answers, and
        // the window at (0, 0) of the desktop's size is the whole screen already.
        if (platform_window_manager_present(host.window)) {
            SDL_SetWindowFullscreen(host.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
        SDL_ShowWindow(host.window);
    }
    host.context = SDL_GL_CreateContext(host.window);
    if (host.context == nullptr || SDL_GL_MakeCurrent(host.window, host.context) != 0) {
        close_surface(host);
        return false;
    }
    // The window's black background: neither buffer shows leftovers before the first scene.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(host.window);
    glClear(GL_COLOR_BUFFER_BIT);
    return true;
}

void set_colour_bits(int red, int green, int blue, int alpha) {
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, red);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, green);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, blue);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, alpha);
}

}  // namespace

bool host_open_video(DisplayHost& host) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    // SDL falls back to drivers that draw nowhere; a show nobody can see has no display.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    if (SDL_GetDesktopDisplayMode(0, &host.display_mode) != 0) host.display_mode = SDL_DisplayMode{};
    return true;
}

const char* find_substring(const char* text, const char* pattern) { return std::strstr(text, pattern); }

bool host_probe_multisample_extension() {
    SDL_GL_ResetAttributes();
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN |
                                                              SDL_WINDOW_BORDERLESS);
    if (probe == nullptr) return false;
    bool present = false;
    // The GLX extension list needs no context, which saves creating one just to ask.
    if (const char* extensions = platform_window_system_extensions(probe)) {
        present = find_substring(extensions, "GLX_ARB_multisample") != nullptr;
    } else if (SDL_GLContext context = SDL_GL_CreateContext(probe)) {
        present = SDL_GL_ExtensionSupported("GL_ARB_multisample") == SDL_TRUE;
        SDL_GL_MakeCurrent(probe, nullptr);
        SDL_GL_DeleteContext(context);
    }
    // Its destruction events are ignored by the loop, so it cannot end the show.
    SDL_DestroyWindow(probe);
    return present;
}

bool host_surface_multisampled(int sdl_samples, int gl_samples) {
    // One sample is no antialiasing either; SDL's "cannot say" defers to the GL.
    return gl_samples > 1 && (sdl_samples < 0 || sdl_samples > 1);
}

bool host_open_multisample_surface(DisplayHost& host, bool extension_present, int samples) {
    if (!extension_present) return false;
    SDL_GL_ResetAttributes();
    set_colour_bits(8, 8, 8, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, 1);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
    if (!open_window_and_context(host, 0)) return false;
    int sdl_samples = 0;
    if (SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &sdl_samples) != 0) sdl_samples = -1;
    GLint gl_samples = 0;
    glGetIntegerv(GL_SAMPLES, &gl_samples);
    if (!host_surface_multisampled(sdl_samples, gl_samples)) {
        close_surface(host);
        return false;
    }
    SDL_RaiseWindow(host.window);
    SDL_ShowCursor(SDL_DISABLE);
    return true;
}

bool host_open_single_sample_surface(DisplayHost& host) {
    // From the wished-for format down to the plainest double-buffered one: the first the
    // platform gives is the closest it has.
    struct Format {
        int alpha;
        int depth;
    };
    static constexpr Format formats[] = {{8, 32}, {8, 24}, {8, 16}, {0, 24}, {0, 16}};
    for (const Format& format : formats) {
        SDL_GL_ResetAttributes();
        set_colour_bits(8, 8, 8, format.alpha);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, format.depth);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
        if (open_window_and_context(host, 0)) {
            SDL_ShowCursor(SDL_DISABLE);
            return true;
        }
    }
    return false;
}

bool host_open_tool_window(DisplayHost& host, const char* title, int width, int height) {
    constexpr Uint32 flags = SDL_WINDOW_RESIZABLE;
    constexpr int centred = SDL_WINDOWPOS_CENTERED;
    for (int samples : {multisample_samples, 0}) {
        SDL_GL_ResetAttributes();
        set_colour_bits(8, 8, 8, 8);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
        if (open_window_and_context(host, flags, title, centred, centred, width, height)) return true;
    }
    return false;
}

LoaderSurface host_make_loader_surface(DisplayHost& host) {
    LoaderSurface surface;
    // The attributes that made the host window are still set, so both drawables get one format.
    surface.window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
    if (surface.window == nullptr) return surface;
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    surface.context = SDL_GL_CreateContext(surface.window);  // becomes current
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    SDL_GL_MakeCurrent(host.window, host.context);
    if (surface.context == nullptr) {
        SDL_DestroyWindow(surface.window);
        surface.window = nullptr;
    }
    return surface;
}
