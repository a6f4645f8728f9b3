// The bound 2D texture drawn whole over a rectangle in the current projection's units: texture
// coordinates (0, 0) at (x0, y0) and (1, 1) at (x1, y1). The rehearsal's overlay panels and the
// timeline panel's kept still layer are drawn so.
//
// Main thread, GL context current, with the caller's texturing state.
#pragma once

#include <GL/gl.h>

inline void draw_textured_rect(float x0, float y0, float x1, float y1) {
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(x0, y0);
    glTexCoord2f(1, 0);
    glVertex2f(x1, y0);
    glTexCoord2f(1, 1);
    glVertex2f(x1, y1);
    glTexCoord2f(0, 1);
    glVertex2f(x0, y1);
    glEnd();
}
