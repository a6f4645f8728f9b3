// What the scene renderers share: the textured unit quad, mesh drawing from the embedded arrays,
// the track-value-to-texture-name rule and the renderer call form.
//
// Main thread only, with the main GL context current. Every renderer clears and loads the identity
// itself, switches lighting on only around its meshes and leaves it off; it never touches the
// projection, matrix mode, blending, depth test or the light.
#pragma once

#include <cstdint>

#include "assets/embedded_meshes.h"

using SceneRenderer = void (*)(double row, float t1, float t2, float t3, float t4, float t5, float t6);

void draw_unit_quad();
void draw_mesh(const EmbeddedMesh& mesh);
std::uint32_t to_texture_name(float value);
