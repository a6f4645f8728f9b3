// The web build's matrix arithmetic against the system GL's own matrix stack: the same sequence
// of glTranslatef, glRotatef, glScalef and gluPerspective, read back from Mesa with glGetFloatv,
// must give the same matrix. And the normal matrix carries normals as the GL does without
// GL_NORMALIZE: perpendicular to the transformed surface, and longer where the surface shrank.
#include "platform/web/gl_matrix.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/offscreen_gl.h"

namespace {

struct Step {
    std::function<void()> gl;
    std::function<GlMatrix()> ours;
};

Step translate(float x, float y, float z) {
    return {[=] { glTranslatef(x, y, z); }, [=] { return gl_matrix_translation(x, y, z); }};
}
Step rotate(float a, float x, float y, float z) {
    return {[=] { glRotatef(a, x, y, z); }, [=] { return gl_matrix_rotation(a, x, y, z); }};
}
Step scale(float x, float y, float z) {
    return {[=] { glScalef(x, y, z); }, [=] { return gl_matrix_scaling(x, y, z); }};
}
Step perspective(double fovy, double aspect, double n, double f) {
    return {[=] { gluPerspective(fovy, aspect, n, f); }, [=] { return gl_matrix_perspective(fovy, aspect, n, f); }};
}

}  // namespace

TEST(GlMatrix, MatchesTheSystemGlsStack) {
    std::string error;
    OffscreenGl* gl = offscreen_gl_open(16, 16, 0, error);
    ASSERT_NE(gl, nullptr) << error;
    // What the scenes do: a step back, turns about the axes and a skewed axis, shrinking and
    // mirroring, and the projection the scenes' viewport sets (also for a letterboxed aspect).
    const std::vector<std::pair<const char*, std::vector<Step>>> cases = {
        {"translate", {translate(0.0f, 0.0f, -4.0f)}},
        {"rotate about y", {rotate(35.0f, 0.0f, 1.0f, 0.0f)}},
        {"rotate about a skew axis", {rotate(-123.4f, 1.0f, 2.0f, -0.5f)}},
        {"scene chain", {translate(0.5f, -0.5f, -3.0f), rotate(30.0f, 0, 1, 0), scale(0.5f, 0.5f, 0.5f),
                         rotate(90.0f, 0, 0, 1), translate(-0.6f, 1.0f, 0.0f)}},
        {"mirror", {scale(-1.0f, 2.0f, 0.25f), rotate(400.0f, 0, 0, 1)}},
        {"perspective 16:9", {perspective(45.0, 1.77777f, static_cast<double>(0.1f), 100.0)}},
        {"perspective 4:3 then a step", {perspective(45.0, 4.0 / 3.0, 0.1, 100.0), translate(1, 2, -5)}},
    };
    for (const auto& [name, steps] : cases) {
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        GlMatrix ours = gl_matrix_identity();
        for (const Step& step : steps) {
            step.gl();
            ours = gl_matrix_multiply(ours, step.ours());
        }
        GlMatrix theirs{};
        glGetFloatv(GL_MODELVIEW_MATRIX, theirs.data());
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(ours[i], theirs[i], 1e-5f * (1.0f + std::fabs(theirs[i]))) << name << " [" << i << "]";
    }
    offscreen_gl_close(gl);
}

TEST(GlMatrix, NormalMatrixKeepsNormalsPerpendicularAndUnnormalised) {
    const GlMatrix m = gl_matrix_multiply(gl_matrix_rotation(30.0f, 1, 1, 0), gl_matrix_scaling(0.5f, 2.0f, 1.0f));
    const std::array<float, 9> n = gl_matrix_normal(m);
    auto carry_normal = [&n](float x, float y, float z) {
        return std::array<float, 3>{n[0] * x + n[3] * y + n[6] * z, n[1] * x + n[4] * y + n[7] * z,
                                    n[2] * x + n[5] * y + n[8] * z};
    };
    // A surface spanned by x and y, with normal z: its transformed tangents stay perpendicular to
    // the transformed normal.
    const std::array<float, 3> normal = carry_normal(0, 0, 1);
    for (const std::array<float, 4>& tangent : {std::array<float, 4>{1, 0, 0, 0}, std::array<float, 4>{0, 1, 0, 0}}) {
        const std::array<float, 4> t = gl_matrix_transform(m, tangent);
        EXPECT_NEAR(t[0] * normal[0] + t[1] * normal[1] + t[2] * normal[2], 0.0f, 1e-6f);
    }
    // glScalef(0.5) on its own makes every normal twice as long: the lit figure is brighter for it
    // on the system GL, and must be here too.
    const std::array<float, 9> half = gl_matrix_normal(gl_matrix_scaling(0.5f, 0.5f, 0.5f));
    EXPECT_FLOAT_EQ(half[0], 2.0f);
    EXPECT_FLOAT_EQ(half[4], 2.0f);
    EXPECT_FLOAT_EQ(half[8], 2.0f);
    // A singular matrix gives zeros, not infinities.
    for (float v : gl_matrix_normal(gl_matrix_scaling(0, 1, 1))) EXPECT_EQ(v, 0.0f);
}
