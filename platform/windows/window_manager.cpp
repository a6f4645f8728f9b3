/*
 * Answers true for every window without looking at it.
 */
#include "platform/window_manager.h"

bool platform_window_manager_present(SDL_Window*) { return true; }
