#include "assets/embedded_meshes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <vector>

namespace {

using Vec = std::array<double, 3>;

Vec position(const EmbeddedMesh& m, int i) { return {m.positions[3 * i], m.positions[3 * i + 1], m.positions[3 * i + 2]}; }
Vec normal(const EmbeddedMesh& m, int i) { return {m.normals[3 * i], m.normals[3 * i + 1], m.normals[3 * i + 2]}; }
Vec sub(Vec a, Vec b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec cross(Vec a, Vec b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
double dot(Vec a, Vec b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

struct Extent {
    Vec low{1e9, 1e9, 1e9};
    Vec high{-1e9, -1e9, -1e9};
};

Extent extent_of(const EmbeddedMesh& m) {
    Extent e;
    for (int i = 0; i < m.vertex_count; ++i) {
        const Vec p = position(m, i);
        for (int a = 0; a < 3; ++a) {
            e.low[a] = std::min(e.low[a], p[a]);
            e.high[a] = std::max(e.high[a], p[a]);
        }
    }
    return e;
}

struct MeshCase {
    const char* name;
    const EmbeddedMesh* mesh;
    int vertex_count;
    bool textured;
    bool flat;
    Vec low, high;  // the extents the show is laid out for
};

const MeshCase mesh_cases[] = {
    {"figure", &figure_mesh, 8640, true, false, {-0.47, -0.46, -0.07}, {0.47, 0.54, 0.07}},
    {"craft", &craft_mesh, 7704, false, true, {-0.11, -0.62, -0.21}, {0.11, 0.38, 0.21}},
};

TEST(EmbeddedMeshes, CountsAndArrays) {
    for (const MeshCase& c : mesh_cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.mesh->vertex_count, c.vertex_count);
        EXPECT_EQ(c.mesh->vertex_count % 3, 0);
        ASSERT_NE(c.mesh->positions, nullptr);
        ASSERT_NE(c.mesh->normals, nullptr);
        EXPECT_EQ(c.mesh->tex_coords != nullptr, c.textured);
    }
}

// Winding: the face normal from (v1 - v0) x (v2 - v0) agrees with the sum of the vertex normals;
// outward: the closed parts enclose a positive volume with that winding.
TEST(EmbeddedMeshes, CounterClockwiseSeenFromOutside) {
    for (const MeshCase& c : mesh_cases) {
        SCOPED_TRACE(c.name);
        const EmbeddedMesh& m = *c.mesh;
        int disagreeing = 0, degenerate = 0;
        double volume = 0.0;
        for (int t = 0; t < m.vertex_count / 3; ++t) {
            const Vec p0 = position(m, 3 * t), p1 = position(m, 3 * t + 1), p2 = position(m, 3 * t + 2);
            const Vec face = cross(sub(p1, p0), sub(p2, p0));
            if (dot(face, face) == 0.0) ++degenerate;
            Vec sum{0, 0, 0};
            for (int k = 0; k < 3; ++k) {
                const Vec n = normal(m, 3 * t + k);
                for (int a = 0; a < 3; ++a) sum[a] += n[a];
            }
            if (dot(face, sum) <= 0.0) ++disagreeing;
            volume += dot(p0, cross(p1, p2)) / 6.0;
        }
        EXPECT_EQ(disagreeing, 0);
        EXPECT_EQ(degenerate, 0);
        EXPECT_GT(volume, 0.0);
    }
}

// Outward part by part: a mesh is a union of closed parts, and one part wound inside out could hide
// in the volume of the whole. Triangles that share an edge (positions to 1e-5) belong to one part;
// every part must enclose a positive volume.
TEST(EmbeddedMeshes, EveryPartEnclosesAPositiveVolume) {
    for (const MeshCase& c : mesh_cases) {
        SCOPED_TRACE(c.name);
        const EmbeddedMesh& m = *c.mesh;
        const int triangles = m.vertex_count / 3;
        std::vector<int> parent(triangles);
        for (int t = 0; t < triangles; ++t) parent[t] = t;
        auto root = [&](int t) {
            while (parent[t] != t) t = parent[t] = parent[parent[t]];
            return t;
        };
        using Key = std::array<long, 3>;
        auto key = [&](int i) {
            const Vec p = position(m, i);
            return Key{std::lround(p[0] * 1e5), std::lround(p[1] * 1e5), std::lround(p[2] * 1e5)};
        };
        std::map<std::pair<Key, Key>, int> triangle_at_edge;
        for (int t = 0; t < triangles; ++t) {
            for (int k = 0; k < 3; ++k) {
                const Key a = key(3 * t + k), b = key(3 * t + (k + 1) % 3);
                const auto [it, inserted] = triangle_at_edge.emplace(std::minmax(a, b), t);
                if (!inserted) parent[root(t)] = root(it->second);
            }
        }
        std::map<int, double> volume_of_part;
        for (int t = 0; t < triangles; ++t) {
            const Vec p0 = position(m, 3 * t), p1 = position(m, 3 * t + 1), p2 = position(m, 3 * t + 2);
            volume_of_part[root(t)] += dot(p0, cross(p1, p2)) / 6.0;
        }
        for (const auto& [part, volume] : volume_of_part) EXPECT_GT(volume, 0.0) << "part of triangle " << part;
    }
}

TEST(EmbeddedMeshes, NormalsAreUnitLength) {
    for (const MeshCase& c : mesh_cases) {
        SCOPED_TRACE(c.name);
        double worst = 0.0;
        for (int i = 0; i < c.mesh->vertex_count; ++i) {
            const Vec n = normal(*c.mesh, i);
            worst = std::max(worst, std::fabs(std::sqrt(dot(n, n)) - 1.0));
        }
        EXPECT_LE(worst, 1e-6);
    }
}

// Flat: the three normals of every triangle are equal. Smooth: a position carries one normal
// wherever it is repeated, so neighbouring triangles blend, and most triangles are not flat.
TEST(EmbeddedMeshes, FlatOrSmoothNormals) {
    for (const MeshCase& c : mesh_cases) {
        SCOPED_TRACE(c.name);
        const EmbeddedMesh& m = *c.mesh;
        int flat_triangles = 0;
        for (int t = 0; t < m.vertex_count / 3; ++t) {
            if (normal(m, 3 * t) == normal(m, 3 * t + 1) && normal(m, 3 * t) == normal(m, 3 * t + 2)) ++flat_triangles;
        }
        if (c.flat) {
            EXPECT_EQ(flat_triangles, m.vertex_count / 3);
        } else {
            EXPECT_LT(flat_triangles, m.vertex_count / 30);
            std::map<Vec, Vec> normal_at;
            int conflicts = 0;
            for (int i = 0; i < m.vertex_count; ++i) {
                const auto [it, inserted] = normal_at.emplace(position(m, i), normal(m, i));
                if (!inserted && it->second != normal(m, i)) ++conflicts;
            }
            EXPECT_EQ(conflicts, 0);
        }
    }
}

TEST(EmbeddedMeshes, ExtentsHeightAndCentre) {
    for (const MeshCase& c : mesh_cases) {
        SCOPED_TRACE(c.name);
        const Extent e = extent_of(*c.mesh);
        for (int a = 0; a < 3; ++a) {
            SCOPED_TRACE(a);
            EXPECT_NEAR(e.low[a], c.low[a], 0.01);
            EXPECT_NEAR(e.high[a], c.high[a], 0.01);
        }
        EXPECT_NEAR(e.high[1] - e.low[1], 1.0, 1e-6);
        EXPECT_NEAR(e.high[0] + e.low[0], 0.0, 0.02);  // centred on x and z within 0.01
        EXPECT_NEAR(e.high[2] + e.low[2], 0.0, 0.02);
    }
}

// The figure's skin is close to a front projection, strictly inside the image.
TEST(EmbeddedMeshes, FigureTextureCoordinates) {
    const EmbeddedMesh& m = figure_mesh;
    for (int i = 0; i < m.vertex_count; ++i) {
        const float s = m.tex_coords[2 * i], t = m.tex_coords[2 * i + 1];
        ASSERT_GT(s, 0.0f) << i;
        ASSERT_LT(s, 1.0f) << i;
        ASSERT_GT(t, 0.0f) << i;
        ASSERT_LT(t, 1.0f) << i;
        const Vec p = position(m, i);
        ASSERT_NEAR(s, 0.5 + 0.93 * p[0], 0.02) << i;
        ASSERT_NEAR(t, 0.56 - 0.83 * p[1], 0.02) << i;
    }
}

// The silhouette the scenes are built around: arms reach the full width only at shoulder height,
// the head is narrow, the legs are apart at the feet and meet nothing between them.
TEST(EmbeddedMeshes, FigureSilhouette) {
    struct Band {
        double y_low, y_high;
        double max_half_width_low, max_half_width_high;
    };
    const Band bands[] = {
        {0.35, 0.54, 0.0, 0.14},    // head
        {0.14, 0.30, 0.45, 0.47},   // arms out
        {-0.10, 0.10, 0.15, 0.20},  // torso
        {-0.46, -0.40, 0.25, 0.30}, // feet
    };
    const EmbeddedMesh& m = figure_mesh;
    for (const Band& b : bands) {
        SCOPED_TRACE(b.y_low);
        double widest = 0.0;
        for (int i = 0; i < m.vertex_count; ++i) {
            const Vec p = position(m, i);
            if (p[1] >= b.y_low && p[1] <= b.y_high) widest = std::max(widest, std::fabs(p[0]));
        }
        EXPECT_GE(widest, b.max_half_width_low);
        EXPECT_LE(widest, b.max_half_width_high);
    }
    // Between the feet (x near 0, y near the bottom) there is no surface.
    for (int i = 0; i < m.vertex_count; ++i) {
        const Vec p = position(m, i);
        if (p[1] < -0.30) {
            ASSERT_GT(std::fabs(p[0]), 0.04) << i;
        }
    }
}

TEST(EmbeddedMeshes, CraftProfile) {
    struct Band {
        double y_low, y_high;
        double half_x_low, half_x_high;
        double half_z_low, half_z_high;
    };
    const Band bands[] = {
        {0.27, 0.33, 0.08, 0.10, 0.08, 0.10},    // the bulge
        {0.02, 0.12, 0.045, 0.055, 0.045, 0.055}, // narrow middle
        {-0.22, -0.08, 0.105, 0.11, 0.18, 0.19},  // wide section
        {-0.63, -0.50, 0.0, 0.07, 0.17, 0.21},    // struts only, splayed out
    };
    const EmbeddedMesh& m = craft_mesh;
    for (const Band& b : bands) {
        SCOPED_TRACE(b.y_low);
        double wx = 0.0, wz = 0.0;
        for (int i = 0; i < m.vertex_count; ++i) {
            const Vec p = position(m, i);
            if (p[1] >= b.y_low && p[1] <= b.y_high) {
                wx = std::max(wx, std::fabs(p[0]));
                wz = std::max(wz, std::fabs(p[2]));
            }
        }
        EXPECT_GE(wx, b.half_x_low);
        EXPECT_LE(wx, b.half_x_high + 1e-6);
        EXPECT_GE(wz, b.half_z_low);
        EXPECT_LE(wz, b.half_z_high + 1e-6);
    }
}

}  // namespace
