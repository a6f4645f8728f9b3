// The two triangle meshes built into the program as constant data (generated at build time).
// Separate, tightly packed float arrays; a plain triangle list; counter-clockwise seen from where
// the normals point; unit normals pointing outward. Read-only, main thread.
#pragma once

#include <cstdint>

struct EmbeddedMesh {
    std::int32_t vertex_count;
    const float* positions;   // 3 per vertex
    const float* normals;     // 3 per vertex, unit length
    const float* tex_coords;  // 2 per vertex, or nullptr
};

extern const EmbeddedMesh figure_mesh;  // 8640 vertices, textured, smooth normals
extern const EmbeddedMesh craft_mesh;   // 7704 vertices, untextured, flat normals
