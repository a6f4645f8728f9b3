// Writes the C++ source of the two embedded meshes (figure_mesh and craft_mesh) to the path given
// on the command line. Run by the build; its output lives in the build tree only.
//
// Both meshes are unions of closed parts. A "blob" is a closed surface around an axis: u runs from
// one pole to the other, theta around the axis, and every part is wound so that the cross product
// of (second - first) and (third - first) vertex points outward. Everything is computed in double
// from fixed tables and written with nine significant digits, so every float survives the round
// trip and the same bytes come out of every build.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_save.h"
#include "tools/tool_args/tool_args.h"

namespace {

constexpr double pi = 3.14159265358979323846;

struct Vec3 {
    double x, y, z;
};

Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(double s, Vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec3 normalised(Vec3 a) { return (1.0 / std::sqrt(dot(a, a))) * a; }

struct Vertex {
    Vec3 position;
    Vec3 normal;
};

struct MeshData {
    std::vector<Vertex> vertices;  // a plain triangle list
};

// A point of a part's surface for the parameters (u, theta); u = 0 and u = pi are the poles, whose
// normals the part gives, since the derivatives vanish there.
using Surface = std::function<Vec3(double u, double theta)>;

// Rings 1 .. bands-1 at u = k*pi/bands, `segments` points around each, a fan at each pole:
// 2 * segments * (bands - 1) triangles. Smooth normals come from the surface's partial
// derivatives (central differences); flat normals from each triangle's own edges.
void add_blob(MeshData& mesh, const Surface& surface, Vec3 top_normal, Vec3 bottom_normal, int segments,
              int bands, bool flat) {
    auto point = [&](int ring, int seg) {
        const double u = pi * ring / bands;
        const double theta = 2.0 * pi * (seg % segments) / segments;
        return surface(u, theta);
    };
    auto normal = [&](int ring, int seg) {
        if (ring == 0) return top_normal;
        if (ring == bands) return bottom_normal;
        const double u = pi * ring / bands;
        const double theta = 2.0 * pi * (seg % segments) / segments;
        const double h = 1e-6;
        const Vec3 du = surface(u + h, theta) - surface(u - h, theta);
        const Vec3 dt = surface(u, theta + h) - surface(u, theta - h);
        return normalised(cross(du, dt));
    };
    auto triangle = [&](int r0, int s0, int r1, int s1, int r2, int s2) {
        const Vec3 p0 = point(r0, s0), p1 = point(r1, s1), p2 = point(r2, s2);
        if (flat) {
            const Vec3 n = normalised(cross(p1 - p0, p2 - p0));
            mesh.vertices.insert(mesh.vertices.end(), {{p0, n}, {p1, n}, {p2, n}});
        } else {
            mesh.vertices.insert(mesh.vertices.end(),
                                 {{p0, normal(r0, s0)}, {p1, normal(r1, s1)}, {p2, normal(r2, s2)}});
        }
    };
    for (int ring = 0; ring < bands; ++ring) {
        for (int seg = 0; seg < segments; ++seg) {
            // Quad (ring, seg) (ring+1, seg) (ring+1, seg+1) (ring, seg+1); the pole fans drop the
            // triangle that would collapse onto the pole.
            if (ring != bands - 1) triangle(ring, seg, ring + 1, seg, ring + 1, seg + 1);
            if (ring != 0) triangle(ring, seg, ring + 1, seg + 1, ring, seg + 1);
        }
    }
}

// A convex hexahedron from its bottom face (b0..b3) and top face (t0..t3), both listed
// counter-clockwise seen from above; 12 triangles with flat normals.
void add_box(MeshData& mesh, const Vec3 (&b)[4], const Vec3 (&t)[4]) {
    auto quad = [&](Vec3 a, Vec3 c, Vec3 d, Vec3 e) {  // counter-clockwise seen from outside
        for (const auto& tri : {std::array<Vec3, 3>{a, c, d}, std::array<Vec3, 3>{a, d, e}}) {
            const Vec3 n = normalised(cross(tri[1] - tri[0], tri[2] - tri[0]));
            for (const Vec3& p : tri) mesh.vertices.push_back({p, n});
        }
    };
    quad(t[0], t[1], t[2], t[3]);
    quad(b[0], b[3], b[2], b[1]);
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        quad(b[i], b[j], t[j], t[i]);
    }
}

double signed_power(double value, double exponent) {
    return std::copysign(std::pow(std::fabs(value), exponent), value);
}

// A rounded part standing along y: y from centre_y - half_height to centre_y + half_height
// exactly; its cross-section is an ellipse of half-widths (half_x, half_z), whose centre moves in x
// from x_bottom to x_top and whose x half-width grows from half_x_top to half_x_bottom. `squareness`
// below 1 flattens the ends.
Surface standing_part(double centre_y, double half_height, double x_top, double x_bottom, double half_x_top,
                      double half_x_bottom, double half_z, double squareness) {
    return [=](double u, double theta) {
        const double along = signed_power(std::cos(u), squareness);  // 1 at the top, -1 at the bottom
        const double across = std::pow(std::fabs(std::sin(u)), squareness);
        const double f = 0.5 * (1.0 - along);                        // 0 at the top, 1 at the bottom
        const double cx = x_top + (x_bottom - x_top) * f;
        const double hx = half_x_top + (half_x_bottom - half_x_top) * f;
        // Local frame (y, x, -z) is right-handed, so d/du x d/dtheta points outward.
        return Vec3{cx + hx * across * std::cos(theta), centre_y + half_height * along,
                    -half_z * across * std::sin(theta)};
    };
}

// A rounded part lying along x (the arms): frame (x, y, z).
Surface lying_part(double centre_y, double half_length, double half_y, double half_z, double squareness) {
    return [=](double u, double theta) {
        const double along = signed_power(std::cos(u), squareness);
        const double across = std::pow(std::fabs(std::sin(u)), squareness);
        return Vec3{half_length * along, centre_y + half_y * across * std::cos(theta),
                    half_z * across * std::sin(theta)};
    };
}

// The figure: head, outstretched arms, torso and two legs apart, 0.14 deep; y from -0.46 to 0.54.
MeshData make_figure() {
    MeshData mesh;
    const Vec3 up{0, 1, 0}, down{0, -1, 0};
    const int segments = 16;
    add_blob(mesh, standing_part(0.43, 0.11, 0.0, 0.0, 0.10, 0.10, 0.06, 0.9), up, down, segments, 11, false);
    add_blob(mesh, standing_part(0.10, 0.22, 0.0, 0.0, 0.17, 0.14, 0.07, 0.6), up, down, segments, 21, false);
    add_blob(mesh, lying_part(0.22, 0.47, 0.085, 0.055, 0.35), Vec3{1, 0, 0}, Vec3{-1, 0, 0}, segments, 31,
             false);
    for (double side : {-1.0, 1.0}) {
        add_blob(mesh, standing_part(-0.24, 0.22, side * 0.08, side * 0.20, 0.06, 0.09, 0.06, 0.5), up, down,
                 segments, 16, false);
    }
    return mesh;
}

// The craft's body profile from its rounded top (y 0.38) to its rounded bottom (y -0.30): half
// widths in x and z at height y. A bulge near 0.3, a narrow middle, a wide section -0.05 .. -0.25.
void craft_profile(double y, double& half_x, double& half_z) {
    auto smooth = [](double a, double b, double f) {
        f = f * f * (3.0 - 2.0 * f);
        return a + (b - a) * f;
    };
    if (y >= 0.30) {
        const double f = (y - 0.30) / 0.08;
        half_x = half_z = 0.09 * std::sqrt(std::fmax(0.0, 1.0 - f * f));
    } else if (y >= 0.16) {
        half_x = half_z = smooth(0.05, 0.09, (y - 0.16) / 0.14);
    } else if (y >= 0.0) {
        half_x = half_z = 0.05;
    } else if (y >= -0.05) {
        const double f = -y / 0.05;
        half_x = smooth(0.05, 0.11, f);
        half_z = smooth(0.05, 0.19, f);
    } else if (y >= -0.25) {
        half_x = 0.11;
        half_z = 0.19;
    } else {
        const double f = (-0.25 - y) / 0.05;
        const double k = std::sqrt(std::fmax(0.0, 1.0 - f * f));
        half_x = 0.11 * k;
        half_z = 0.19 * k;
    }
}

// The craft: a body of revolution along y plus four thin struts splaying out in z down to -0.62.
MeshData make_craft() {
    // Rings spaced evenly along the profile's length, so the rounded ends get as many rings as
    // the straight parts need. u = pi * k / bands maps to the k-th ring.
    const int bands = 46;
    std::vector<double> dense_y, dense_length;
    const int steps = 20000;
    double length = 0.0, last_x = 0.0, last_y = 0.38;
    for (int i = 0; i <= steps; ++i) {
        const double y = 0.38 - 0.68 * i / steps;
        double hx, hz;
        craft_profile(y, hx, hz);
        if (i > 0) length += std::hypot(hx - last_x, y - last_y);
        dense_y.push_back(y);
        dense_length.push_back(length);
        last_x = hx;
        last_y = y;
    }
    std::vector<double> ring_y(bands + 1);
    std::size_t cursor = 0;
    for (int k = 0; k <= bands; ++k) {
        const double target = length * k / bands;
        while (cursor + 1 < dense_length.size() && dense_length[cursor + 1] < target) ++cursor;
        ring_y[k] = dense_y[cursor];
    }
    ring_y[0] = 0.38;
    ring_y[bands] = -0.30;
    // Only ever evaluated at ring parameters: the body is flat-shaded, so no derivatives are taken.
    Surface body = [&](double u, double theta) {
        const int k = static_cast<int>(std::lround(u * bands / pi));
        double hx, hz;
        craft_profile(ring_y[k], hx, hz);
        if (k == 0 || k == bands) hx = hz = 0.0;
        return Vec3{hx * std::cos(theta), ring_y[k], -hz * std::sin(theta)};
    };
    MeshData mesh;
    add_blob(mesh, body, Vec3{0, 1, 0}, Vec3{0, -1, 0}, 28, bands, true);

    // Struts 0.02 thick, from inside the wide section down to the feet at the full depth.
    for (double sx : {-1.0, 1.0}) {
        for (double sz : {-1.0, 1.0}) {
            auto corner = [&](double y, double x0, double x1, double z0, double z1, int i) {
                // counter-clockwise seen from above (+y): (x0,z1) (x1,z1) (x1,z0) (x0,z0)
                const double xs[4] = {x0, x1, x1, x0};
                const double zs[4] = {z1, z1, z0, z0};
                return Vec3{xs[i], y, zs[i]};
            };
            const double x0 = sx * 0.05 - 0.01, x1 = sx * 0.05 + 0.01;
            const double zb0 = sz > 0 ? 0.19 : -0.21, zb1 = sz > 0 ? 0.21 : -0.19;
            const double zt0 = sz > 0 ? 0.10 : -0.12, zt1 = sz > 0 ? 0.12 : -0.10;
            const Vec3 bottom[4] = {corner(-0.62, x0, x1, zb0, zb1, 0), corner(-0.62, x0, x1, zb0, zb1, 1),
                                    corner(-0.62, x0, x1, zb0, zb1, 2), corner(-0.62, x0, x1, zb0, zb1, 3)};
            const Vec3 top[4] = {corner(-0.20, x0, x1, zt0, zt1, 0), corner(-0.20, x0, x1, zt0, zt1, 1),
                                 corner(-0.20, x0, x1, zt0, zt1, 2), corner(-0.20, x0, x1, zt0, zt1, 3)};
            add_box(mesh, bottom, top);
        }
    }
    return mesh;
}

void write_array(std::FILE* out, const std::string& name, const std::vector<float>& values) {
    std::fprintf(out, "static const float %s[%zu] = {\n", name.c_str(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Nine significant digits give back the same float; adding 0.0 keeps "-0" out of the text.
        std::fprintf(out, "%.8ef,%s", static_cast<double>(values[i]) + 0.0, (i % 6 == 5) ? "\n" : " ");
    }
    std::fprintf(out, "};\n\n");
}

void write_mesh(std::FILE* out, const std::string& name, const MeshData& mesh, bool textured) {
    std::vector<float> positions, normals, tex_coords;
    for (const Vertex& v : mesh.vertices) {
        positions.insert(positions.end(), {static_cast<float>(v.position.x), static_cast<float>(v.position.y),
                                           static_cast<float>(v.position.z)});
        // Rounded per component; the length stays within a float's rounding of 1.
        normals.insert(normals.end(), {static_cast<float>(v.normal.x), static_cast<float>(v.normal.y),
                                       static_cast<float>(v.normal.z)});
        if (textured) {
            // A planar projection from the front: the image's top row lands on the head.
            tex_coords.insert(tex_coords.end(), {static_cast<float>(0.5 + 0.93 * v.position.x),
                                                 static_cast<float>(0.56 - 0.83 * v.position.y)});
        }
    }
    write_array(out, name + "_positions", positions);
    write_array(out, name + "_normals", normals);
    if (textured) write_array(out, name + "_tex_coords", tex_coords);
    std::fprintf(out, "const EmbeddedMesh %s = {%zu, %s_positions, %s_normals, %s};\n\n", name.c_str(),
                 mesh.vertices.size(), name.c_str(), name.c_str(),
                 textured ? (name + "_tex_coords").c_str() : "nullptr");
}

}  // namespace

int main(int argc, char** argv) {
    const ToolCommandLine line{"zeppelund-mesh-generator", {"OUTPUT.cpp"}, {}, "writes the embedded meshes' source\n"};
    std::vector<std::string> operands;
    if (const std::optional<int> status = tool_read_command_line(line, argc, argv, operands)) return *status;
    if (operands.size() != 1) return tool_usage_mistake(line, "takes one OUTPUT.cpp");
    const MeshData figure = make_figure();
    const MeshData craft = make_craft();
    if (figure.vertices.size() != 8640 || craft.vertices.size() != 7704) {
        std::fprintf(stderr, "mesh generator: wrong vertex counts %zu, %zu\n", figure.vertices.size(),
                     craft.vertices.size());
        return 1;
    }
    // Written into memory, then saved whole.
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    if (!out) {
        std::fprintf(stderr, "mesh generator: out of memory\n");
        return 1;
    }
    std::fprintf(out, "// Generated by the mesh generator at build time; not edited by hand.\n");
    std::fprintf(out, "#include \"assets/embedded_meshes.h\"\n\n");
    write_mesh(out, "figure_mesh", figure, true);
    write_mesh(out, "craft_mesh", craft, false);
    const bool ok = std::fflush(out) == 0 && !std::ferror(out);
    std::fclose(out);
    std::string error = "out of memory";
    const bool saved = ok && file_save(operands[0], std::string_view(text, size), error);
    std::free(text);
    if (!saved) {
        std::fprintf(stderr, "mesh generator: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
