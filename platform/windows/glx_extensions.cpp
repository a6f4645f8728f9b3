/*
 * Reports no GLX extension list, whichever window is passed.
 */
#include "platform/glx_extensions.h"

const char* platform_glx_extensions(SDL_Window*) { return nullptr; }
