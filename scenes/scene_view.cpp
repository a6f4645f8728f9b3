#include "scenes/scene_view.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdint>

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

void scene_set_projection(int display_width, int display_height) {
    scene_set_projection_plan(plan_viewport(display_width, display_height));
}

void scene_set_projection_plan(const ViewportPlan& plan) {
    glViewport(plan.x, plan.y, plan.width, plan.height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(viewport_fov_degrees, plan.aspect, viewport_near, viewport_far);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void scene_set_gl_defaults() {
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // The far value is clamped to 1 by the GL; the range in effect is the default one.
    glDepthRange(0.0, 10.0);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
}

void scene_set_shared_gl_state() {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The modelview matrix is the identity here, so w = 0 makes this a direction in eye space:
    // light from above and behind the viewer. Lighting itself stays off until a scene needs it.
    const GLfloat ambient[] = {0.0f, 0.0f, 0.0f, 1.0f};
    const GLfloat diffuse[] = {1.0f, 1.0f, 1.0f, 1.0f};
    const GLfloat position[] = {0.0f, 1.0f, 1.0f, 0.0f};
    glLightfv(GL_LIGHT1, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT1, GL_POSITION, position);
    glEnable(GL_LIGHT1);
}
