/*
 * Builds and combines 4x4 matrices as plain values, with no state kept between calls. The
 * translation, scaling, rotation and perspective builders each give a matrix meant for the
 * right-hand side of gl_matrix_multiply, so the newest one acts on a vertex first.
 * gl_matrix_transform applies the result to a vector, and gl_matrix_normal derives the 3x3 for
 * normals from it.
 */
#include "platform/web/gl_matrix.h"

#include <cmath>
#include <numbers>

GlMatrix gl_matrix_identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

GlMatrix gl_matrix_multiply(const GlMatrix& a, const GlMatrix& b) {
    GlMatrix product{};
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            // Row of a times column of b. With a = translation (2, 0, 0) and b = scaling by 3,
            // element (0, 3) is 1 * 0 + 2 * 1 = 2: the offset is not scaled.
            for (int k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[column * 4 + k];
            product[column * 4 + row] = sum;
        }
    }
    return product;
}

GlMatrix gl_matrix_translation(float x, float y, float z) {
    GlMatrix m = gl_matrix_identity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

GlMatrix gl_matrix_scaling(float x, float y, float z) {
    GlMatrix m = gl_matrix_identity();
    m[0] = x;
    m[5] = y;
    m[10] = z;
    return m;
}

GlMatrix gl_matrix_rotation(float degrees, float x, float y, float z) {
    const float length = std::sqrt(x * x + y * y + z * z);
    // Tested before the divisions, which would fill the matrix with NaNs.
    if (length == 0.0f) return gl_matrix_identity();
    x /= length;
    y /= length;
    z /= length;
    const float radians = degrees * std::numbers::pi_v<float> / 180.0f;
    const float c = std::cos(radians), s = std::sin(radians), t = 1.0f - c;
    // Each line of this list is a column. 90 degrees about z has c = 0 and s = 1, so the first
    // column is (0, 1, 0): x turns to y.
    return {x * x * t + c,     y * x * t + z * s, x * z * t - y * s, 0,
            x * y * t - z * s, y * y * t + c,     y * z * t + x * s, 0,
            x * z * t + y * s, y * z * t - x * s, z * z * t + c,     0,
            0,                 0,                 0,                 1};
}

GlMatrix gl_matrix_perspective(double fovy_degrees, double aspect, double z_near, double z_far) {
    const double radians = fovy_degrees / 2.0 * std::numbers::pi / 180.0;
    const double depth = z_far - z_near;
    const double sine = std::sin(radians);
    // GLU leaves the matrix unchanged for these; so does this (the identity multiplies as nothing).
    if (depth == 0.0 || sine == 0.0 || aspect == 0.0) return gl_matrix_identity();
    const double cotangent = std::cos(radians) / sine;
    GlMatrix m{};
    m[0] = static_cast<float>(cotangent / aspect);
    m[5] = static_cast<float>(cotangent);
    m[10] = static_cast<float>(-(z_far + z_near) / depth);
    m[11] = -1.0f;
    // With near 1 and far 3, m[10] is -2 and m[14] is -3: z = -1 gives -1 / 1 = -1, and z = -3
    // gives 3 / 3 = 1.
    m[14] = static_cast<float>(-2.0 * z_near * z_far / depth);
    return m;
}

std::array<float, 4> gl_matrix_transform(const GlMatrix& m, const std::array<float, 4>& v) {
    std::array<float, 4> out{};
    for (int row = 0; row < 4; ++row)
        out[row] = m[row] * v[0] + m[4 + row] * v[1] + m[8 + row] * v[2] + m[12 + row] * v[3];
    return out;
}

std::array<float, 9> gl_matrix_normal(const GlMatrix& m) {
    // a(r, c) of the upper-left 3x3; the inverse transpose is the cofactor matrix over the determinant.
    auto a = [&m](int r, int c) { return m[c * 4 + r]; };
    auto cofactor = [&a](int r, int c) {
        // Wrapping the indices builds in the cofactor's sign: (0, 1) gives a(1, 2) * a(2, 0) -
        // a(1, 0) * a(2, 2), already negated.
        const int r0 = (r + 1) % 3, r1 = (r + 2) % 3, c0 = (c + 1) % 3, c1 = (c + 2) % 3;
        return a(r0, c0) * a(r1, c1) - a(r0, c1) * a(r1, c0);
    };
    const float determinant = a(0, 0) * cofactor(0, 0) + a(0, 1) * cofactor(0, 1) + a(0, 2) * cofactor(0, 2);
    std::array<float, 9> normal{};
    if (determinant == 0.0f) return normal;
    // Scaling by 2 gives 4 / 8 = 0.5 on the diagonal, so normals shrink as the model grows.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) normal[c * 3 + r] = cofactor(r, c) / determinant;
    return normal;
}
