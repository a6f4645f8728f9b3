#include "host/viewport.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdint>

#include "host/display_host.h"

ViewportPlan plan_viewport(int display_width, int display_height) {
    // One rounding: both integers are exact as floats, so the float quotient is w / h rounded.
    const float aspect = static_cast<float>(display_width) / static_cast<float>(display_height);
    if (aspect >= 1.77f && aspect < 1.78f) {
        return {0, 0, display_width, display_height, aspect};
    }
    // Integer arithmetic, truncating; widened only so that an absurd width cannot overflow.
    const std::int64_t picture_height = static_cast<std::int64_t>(display_width) * 1000 / 1777;
    const std::int64_t offset = (display_height - picture_height) / 2;
    return {0, static_cast<int>(offset), display_width, static_cast<int>(picture_height), 1.77777f};
}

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
    host_set_projection(width, height);
}

void host_set_projection(int display_width, int display_height) {
    const ViewportPlan plan = plan_viewport(display_width, display_height);
    glViewport(plan.x, plan.y, plan.width, plan.height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(viewport_fov_degrees, plan.aspect, viewport_near, viewport_far);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void host_set_gl_defaults() {
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // The far value is clamped to 1 by the GL; the range in effect is the default one.
    glDepthRange(0.0, 10.0);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
}
