#include "platform/offscreen_gl.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

// A red square over the left half of a blue frame must come back at the right pixels, top row
// first, with and without multisampling.
TEST(OffscreenGl, DrawsAndReadsBackTopRowFirst) {
    for (int samples : {0, 4}) {
        std::string error;
        OffscreenGl* gl = offscreen_gl_open(64, 32, samples, error);
        ASSERT_NE(gl, nullptr) << error;
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glColor3f(1, 0, 0);
        glBegin(GL_QUADS);  // left half, upper half only
        glVertex2f(-1, 0);
        glVertex2f(0, 0);
        glVertex2f(0, 1);
        glVertex2f(-1, 1);
        glEnd();
        const std::vector<std::uint8_t> rgba = offscreen_gl_read_rgba(gl);
        ASSERT_EQ(rgba.size(), 64u * 32u * 4u);
        auto pixel = [&](int x, int y) { return &rgba[(static_cast<std::size_t>(y) * 64 + x) * 4]; };
        EXPECT_EQ(pixel(5, 5)[0], 255) << "samples " << samples;   // top left: red
        EXPECT_EQ(pixel(5, 5)[2], 0);
        EXPECT_EQ(pixel(5, 28)[2], 255) << "samples " << samples;  // bottom left: blue
        EXPECT_EQ(pixel(60, 5)[2], 255);                            // top right: blue
        offscreen_gl_close(gl);
    }
}

// Asking for more samples than the GL offers gives the most it offers (a capture asks for 8 and
// llvmpipe has fewer); asking for one sample is single-sampled. Both still draw.
TEST(OffscreenGl, LowersSamplesToWhatTheGlOffers) {
    for (int asked : {1, 64}) {
        std::string error;
        OffscreenGl* gl = offscreen_gl_open(16, 16, asked, error);
        ASSERT_NE(gl, nullptr) << error;
        GLint max_samples = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
        EXPECT_EQ(offscreen_gl_samples(gl), asked == 1 ? 0 : max_samples);
        glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_EQ(offscreen_gl_read_rgba(gl)[1], 255) << "samples asked " << asked;
        offscreen_gl_close(gl);
    }
}
