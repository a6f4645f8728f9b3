// Window and GL surface negotiation for the display host: the desktop mode, the probe for the
// multisample extension, the multisampled full-screen surface and the single-sample fallback, and
// the loader's own surface: a context that shares names with the main one, on a drawable of its own.
//
// Main thread only. Each open function fills the given host's window and context on success and
// leaves both null (and nothing created) on failure. The probe's answer is an argument so that
// both paths can be driven on any machine.
#pragma once

#include "host/display_host.h"

inline constexpr int multisample_samples = 8;

// Starts SDL's video and reads the desktop mode of the first display into host.display_mode
// (left all zero when the query fails). false when no display can be opened at all, or only one
// that shows nothing (SDL's offscreen and dummy drivers).
bool host_open_video(DisplayHost& host);

// Asks the GL platform, through a hidden 1x1 window that is destroyed again, whether it offers
// multisampling: GLX's extension list on X11, the GL's through a context elsewhere.
bool host_probe_multisample_extension();

// The first occurrence of pattern in text, byte-wise and case-sensitive; text itself for an empty
// pattern; nullptr when there is none. Knows nothing of word boundaries.
const char* find_substring(const char* text, const char* pattern);

// Whether a surface really is multisampled, from what SDL reports once the context exists
// (sdl_samples, -1 when it cannot say) and from the GL's own GL_SAMPLES. Some platforms (SDL on
// Windows) answer a request for more samples than the driver has with a single-sample format
// instead of failing, so success of the request proves nothing.
bool host_surface_multisampled(int sdl_samples, int gl_samples);

// Both paths' windows are borderless and full screen at the desktop's own mode (no mode switch), so
// that compositors and window managers give them the whole output with nothing on top; on an X
// server without a window manager, where nobody would carry out the request, the borderless window
// at (0, 0) of the desktop's size covers the screen without it (platform/window_manager.h). The
// drawable may still differ from the desktop mode (a scaled display, a compositor's configure),
// which is why the viewport follows the drawable (DisplayHost::set_viewport).
//
// Without the extension, false at once. Otherwise a borderless full-screen window covering the
// desktop at (0, 0), raised, with a surface of 24 colour, 8 alpha, 24 depth and 8 stencil bits,
// double-buffered, accelerated, with that many samples, and the main context current on it.
// false, with everything undone, when no such window or context can be made, or when what was
// made has no samples.
bool host_open_multisample_surface(DisplayHost& host, bool extension_present, int samples);

// A borderless full-screen window covering the desktop, with the single-sample surface closest
// to 32 colour, 8 alpha and 32 depth bits that the platform gives, and the main context current
// on it. false when not even the plainest surface can be made.
bool host_open_single_sample_surface(DisplayHost& host);

// For tools: an ordinary resizable window of that size with a title, multisampled like the show's
// surface when the platform gives that, else single-sample, with the main context current on it.
// false, with nothing created, when no window or context can be made.
bool host_open_tool_window(DisplayHost& host, const char* title, int width, int height);

// Where the loader thread uploads: a context sharing texture names with the main one, on a hidden
// 1x1 window of its own. EGL (SDL's Wayland driver, or X11 with SDL_VIDEO_X11_FORCE_EGL) refuses to
// make a surface current on two threads at once, so the loader cannot share the host window's.
struct LoaderSurface {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;  // nullptr when it could not be made
};

// Made with the attributes of the host's surface, before either context holds a texture; the main
// context is current again afterwards. A context is null (and no window is left) on failure.
LoaderSurface host_make_loader_surface(DisplayHost& host);
