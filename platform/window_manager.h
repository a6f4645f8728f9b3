// Whether a window manager (or a compositor) looks after the windows of the display a window is
// on: on X11 one that announces itself as the window-manager standard asks (EWMH's
// _NET_SUPPORTING_WM_CHECK on the root window, naming a window that exists and names itself);
// true elsewhere (Wayland, Windows), where the compositor or the system always places windows.
// The display host asks before it shows its window: full screen is a request to the window
// manager, and SDL waits 100 ms for an answer that never comes on a bare X server.
// Main thread.
#pragma once

struct SDL_Window;

bool platform_window_manager_present(SDL_Window* window);
