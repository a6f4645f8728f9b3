/*
 * Returns nullptr for every window, so callers must handle a missing list.
 */
#include "platform/window_system_extensions.h"

const char* platform_window_system_extensions(SDL_Window*) { return nullptr; }
