// The viewer's pick of the figure's skin: scenes 2 and 4 dress the figure in texture name
// texture_selector + 2. 0 at start; the display host's input steps it (Left down to 0, Right up).
// Main thread only: written by the host's event handling, read by the scenes.
#pragma once

#include <cstdint>

extern std::int32_t texture_selector;
