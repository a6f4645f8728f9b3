/*
 * Reads the clear colour, blend factors and light settings back from the current GL context and
 * compares them exactly; mismatches are non-fatal, so one call reports several.
 */
#include "tests/support/scene_gl_check.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

void expect_shared_gl_state() {
    GLfloat colour[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);
    EXPECT_EQ(colour[0], 0.0f);
    EXPECT_EQ(colour[1], 0.0f);
    EXPECT_EQ(colour[2], 0.0f);
    EXPECT_EQ(colour[3], 1.0f);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLint source = 0, destination = 0;
    glGetIntegerv(GL_BLEND_SRC, &source);
    glGetIntegerv(GL_BLEND_DST, &destination);
    EXPECT_EQ(source, GL_SRC_ALPHA);
    EXPECT_EQ(destination, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    struct LightParameter {
        GLenum name;
        GLfloat expected[4];
    };
    // GL transforms a light position by the modelview matrix when it is set and returns it in eye
    // space, so (0, 1, 1, 0) reads back unchanged only after an identity modelview; w = 0 makes it
    // a direction.
    const LightParameter parameters[] = {{GL_AMBIENT, {0, 0, 0, 1}}, {GL_DIFFUSE, {1, 1, 1, 1}},
                                         {GL_POSITION, {0, 1, 1, 0}}};  // set with the identity modelview
    for (const LightParameter& p : parameters) {
        GLfloat value[4];
        glGetLightfv(GL_LIGHT1, p.name, value);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(value[i], p.expected[i]) << "parameter " << p.name << "[" << i << "]";
    }
}
