// Stand-ins until the scene renderers and their kit land; drop this file on merge.
#include "scenes/scene_kit.h"
#include "scenes/scenes.h"

// The parameter types match SceneRenderer, so the address of each scene function here fits that
// pointer type; the empty bodies make no GL calls.
void draw_card_and_slide_scene(double, float, float, float, float, float, float) {}
void draw_tile_scroll_scene(double, float, float, float, float, float, float) {}
void draw_particle_scene(double, float, float, float, float, float, float) {}
void draw_slide_scene(double, float, float, float, float, float, float) {}
void draw_sign_scene(double, float, float, float, float, float, float) {}
void draw_craft_and_truck_scene(double, float, float, float, float, float, float) {}
void draw_scaled_slide_scene(double, float, float, float, float, float, float) {}
void draw_unit_quad() {}
void draw_mesh(const EmbeddedMesh&) {}
// Whatever the track value, the result is 0, the GL's default texture.
std::uint32_t to_texture_name(float) { return 0; }
