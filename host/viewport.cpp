// The display host's viewport: the desktop mode read at start-up, given to the scenes' projection.
#include "host/display_host.h"
#include "scenes/scene_view.h"

void DisplayHost::set_viewport() { scene_set_projection(display_mode.w, display_mode.h); }
