// The window system's GL extension list, read without a GL context: GLX's when the window is on
// X11; nullptr elsewhere (Wayland, Windows), where only a context can tell what the GL has.
// Main thread.
#pragma once

struct SDL_Window;

const char* platform_window_system_extensions(SDL_Window* window);
