// The display host's viewport: the window's drawable, given to the scenes' projection.
#include "host/display_host.h"
#include "scenes/scene_view.h"

void DisplayHost::set_viewport() {
    // The window's drawable in pixels: what the window system really gave, which is not the
    // desktop mode under a compositor's first configure or on a scaled display. The desktop mode
    // only when there is no window or it cannot say.
    int width = 0, height = 0;
    if (window != nullptr) SDL_GL_GetDrawableSize(window, &width, &height);
    if (width <= 0 || height <= 0) {
        width = display_mode.w;
        height = display_mode.h;
    }
    scene_set_projection(width, height);
}
