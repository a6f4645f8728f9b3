/*
 * Checks which part of a window the picture is drawn into, and that GL then holds the matching
 * viewport and projection. One table of window sizes drives both: the first test compares the
 * computed plan with the table's numbers, the last sends the same sizes through the GL setup in an
 * offscreen context and reads the state back, with the plan as its expectation. An error in the
 * plan itself therefore shows up in the first test.
 */
#include "scenes/scene_view.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/offscreen_gl.h"

namespace {

struct ViewportCase {
    int width;
    int height;
    ViewportPlan expected;
};

// Slightly below 16/9, so 1920 / 1.77777 = 1080.005 gives a height of 1080. For 1680x1050 the
// height is 945 and y = (1050 - 945) / 2 = 52 in whole numbers.
constexpr float letterbox_aspect = 1.77777f;

// Inside the band [1.77, 1.78) the whole window is used with its own aspect; outside it the 16:9
// picture spans the full width, centred, cut off above and below on displays wider than 16:9.
const ViewportCase viewport_cases[] = {
    {1920, 1080, {0, 0, 1920, 1080, 1920.0f / 1080.0f}},
    {1366, 768, {0, 0, 1366, 768, 1366.0f / 768.0f}},  // just above 16:9, still inside
    {1360, 768, {0, 0, 1360, 768, 1360.0f / 768.0f}},  // just below 16:9, still inside
    {1920, 1200, {0, 60, 1920, 1080, letterbox_aspect}},
    {1680, 1050, {0, 52, 1680, 945, letterbox_aspect}},
    {1024, 768, {0, 96, 1024, 576, letterbox_aspect}},
    {2560, 1080, {0, -180, 2560, 1440, letterbox_aspect}},
    {1280, 1024, {0, 152, 1280, 720, letterbox_aspect}},
    {1770, 1000, {0, 0, 1770, 1000, 1.77f}},           // the band's lower bound is inside
    {1780, 1000, {0, 0, 1780, 1001, letterbox_aspect}},  // its upper bound is outside; y = -1 / 2 = 0
};

std::string describe(const ViewportCase& c) { return std::to_string(c.width) + "x" + std::to_string(c.height); }

}  // namespace

TEST(Viewport, PlanForDisplaySizes) {
    for (const ViewportCase& c : viewport_cases) {
        const ViewportPlan plan = plan_viewport(c.width, c.height);
        EXPECT_EQ(plan.x, c.expected.x) << describe(c);
        EXPECT_EQ(plan.y, c.expected.y) << describe(c);
        EXPECT_EQ(plan.width, c.expected.width) << describe(c);
        EXPECT_EQ(plan.height, c.expected.height) << describe(c);
        // Compared exactly: inside the band the aspect must be the plain float quotient, outside
        // it the very constant.
        EXPECT_EQ(plan.aspect, c.expected.aspect) << describe(c);
    }
}

TEST(Viewport, FailedModeQueryDoesNotCrash) {
    const ViewportPlan plan = plan_viewport(0, 0);
    EXPECT_EQ(plan.width, 0);
    EXPECT_EQ(plan.height, 0);
}

// The projection and the defaults as the GL sees them: viewport, perspective from the chosen
// aspect, the modelview identity current, depth state.
TEST(Viewport, GlStateAfterProjectionAndDefaults) {
    std::string error;
    // The GL calls below need a context, so a failed open ends the test here with its message.
    OffscreenGl* gl = offscreen_gl_open(16, 16, 0, error);
    ASSERT_NE(gl, nullptr) << error;
    for (const ViewportCase& c : viewport_cases) {
        const ViewportPlan plan = plan_viewport(c.width, c.height);
        // Each pass starts from a modelview that is not the identity; a surviving translation
        // would show in elements 12 to 14 below.
        glMatrixMode(GL_MODELVIEW);
        glTranslatef(1, 2, 3);  // must be reset
        scene_set_projection(c.width, c.height);
        scene_set_gl_defaults();

        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[0], plan.x) << describe(c);
        EXPECT_EQ(viewport[1], plan.y) << describe(c);
        EXPECT_EQ(viewport[2], plan.width) << describe(c);
        EXPECT_EQ(viewport[3], plan.height) << describe(c);

        GLfloat projection[16];
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        // The matrix is column-major, for a 45 degree vertical field of view, near 0.1f and far
        // 100: f = 2.4142, element 10 is about -1.002 and element 14 about -0.2002. Widening 0.1f
        // keeps its float rounding in the expectation.
        const double f = 1.0 / std::tan(45.0 / 2.0 * M_PI / 180.0);
        const double n = static_cast<double>(0.1f);
        EXPECT_NEAR(projection[0], f / plan.aspect, 1e-6 * f) << describe(c);
        EXPECT_NEAR(projection[5], f, 1e-6 * f) << describe(c);
        EXPECT_NEAR(projection[10], (100.0 + n) / (n - 100.0), 1e-6) << describe(c);
        EXPECT_EQ(projection[11], -1.0f) << describe(c);
        EXPECT_NEAR(projection[14], 2.0 * 100.0 * n / (n - 100.0), 1e-6) << describe(c);

        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW);
        GLfloat modelview[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(modelview[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
    }
    // Depth testing, GL_LEQUAL and GL_NICEST differ from GL's initial state, so they must have
    // been set; the depth range and clear depth equal GL's initial values.
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLint depth_func = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &depth_func);
    EXPECT_EQ(depth_func, GL_LEQUAL);
    GLfloat depth_range[2];
    glGetFloatv(GL_DEPTH_RANGE, depth_range);
    EXPECT_EQ(depth_range[0], 0.0f);
    EXPECT_EQ(depth_range[1], 1.0f);
    GLfloat clear_depth = 0;
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &clear_depth);
    EXPECT_EQ(clear_depth, 1.0f);
    GLint hint = 0;
    glGetIntegerv(GL_PERSPECTIVE_CORRECTION_HINT, &hint);
    EXPECT_EQ(hint, GL_NICEST);
    offscreen_gl_close(gl);
}
