// What the scene renderers share: the textured unit quad, mesh drawing from the embedded arrays,
// the track-value-to-texture-name rule and the renderer call form.
//
// Main thread only, with the main GL context current. Every renderer clears and loads the identity
// itself, switches lighting on only around its meshes and leaves it off; it never touches the
// projection, matrix mode, blending, depth test or the light.
#pragma once

#include <cstdint>

#include "assets/embedded_meshes.h"
#include "assets/picture_catalogue.h"

using SceneRenderer = void (*)(double row, float t1, float t2, float t3, float t4, float t5, float t6);

void draw_unit_quad();
void draw_mesh(const EmbeddedMesh& mesh);
// The vertex, normal and texture coordinate arrays that draw_mesh feeds, switched on.
void enable_mesh_arrays();
// The figure's skin that the viewer picked: picture_name("man") + texture_selector(), so selector 0
// is the first skin; a selector past the last skin names no picture.
std::uint32_t selected_skin_name();
std::uint32_t to_texture_name(float value);
