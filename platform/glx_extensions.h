// The GLX extension list of the X server showing a window, read without a GL context; nullptr
// when the window is not on X11 (Wayland, Windows), where only a context can tell what the GL has.
// Main thread.
#pragma once

struct SDL_Window;

const char* platform_glx_extensions(SDL_Window* window);
