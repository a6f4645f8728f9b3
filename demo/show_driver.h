// The desktop program's host of the show's core (demo/show_core.h). demo_init (once, on the main
// thread, after the display host has set up GL and started the loader) hands the core its imports
// (the SDL audio device's clock, the host's swap, stdout), opens the show and draws its first
// frame once, unseen, during the pause that waits for the first pictures (answering the host's
// events meanwhile, so that the viewer can end the show already), then starts playback.
// demo_frame (every idle turn of the host's loop) is the core's frame step, then the end of the
// show on 8 or 777 and the show's pause between frames.
// Main thread only.
#pragma once

#include "demo/show_core.h"

// The imports the desktop's hosts give the core: the device clock, the monotonic clock, the
// display host's swap, stdout, the loader's readiness.
ShowImports desktop_show_imports();

void demo_init();
void demo_frame();
