// The matrix arithmetic of the fixed-function translation (fixed_function_gl.cpp): 4x4 matrices in
// the GL's column-major order, multiplied on the right as glTranslate, glRotate, glScale and
// gluPerspective do, and the normal matrix that lighting uses.
//
// Pure functions on values; any thread. Compiled into the web build and into the native tests.
#pragma once

#include <array>

using GlMatrix = std::array<float, 16>;  // column-major: element (row r, column c) at [c * 4 + r]

GlMatrix gl_matrix_identity();
// a x b: b applied first, then a.
GlMatrix gl_matrix_multiply(const GlMatrix& a, const GlMatrix& b);
GlMatrix gl_matrix_translation(float x, float y, float z);
GlMatrix gl_matrix_scaling(float x, float y, float z);
// A turn by `degrees` about the axis (x, y, z), normalised first; the identity for a zero axis.
GlMatrix gl_matrix_rotation(float degrees, float x, float y, float z);
// gluPerspective's matrix, computed in double as GLU does.
GlMatrix gl_matrix_perspective(double fovy_degrees, double aspect, double z_near, double z_far);
// m x (x, y, z, w).
std::array<float, 4> gl_matrix_transform(const GlMatrix& m, const std::array<float, 4>& v);
// The inverse transpose of m's upper-left 3x3, column-major: it carries normals into eye space.
// Not normalised, as the GL leaves normals without GL_NORMALIZE. Zeros for a singular matrix.
std::array<float, 9> gl_matrix_normal(const GlMatrix& m);
