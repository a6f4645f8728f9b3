#include "timeline/scene_table.h"

#include "scenes/scenes.h"

namespace {

struct SceneEntry {
    float value;
    SceneRenderer renderer;
};

// Searched in this order; 6 has no renderer on purpose.
constexpr SceneEntry scene_table[] = {
    {0.0f, draw_card_and_slide_scene}, {1.0f, draw_tile_scroll_scene},
    {2.0f, draw_particle_scene},       {3.0f, draw_slide_scene},
    {4.0f, draw_sign_scene},           {5.0f, draw_craft_and_truck_scene},
    {7.0f, draw_scaled_slide_scene},
};

}  // namespace

SceneRenderer scene_renderer_for(float scene_value) {
    // Exact float equality: a value interpolated between two scene numbers names no scene, and
    // NaN compares unequal to everything.
    for (const SceneEntry& entry : scene_table) {
        if (scene_value == entry.value) return entry.renderer;
    }
    return nullptr;
}

bool scene_ends_show(float scene_value) { return scene_value == 8.0f || scene_value == 777.0f; }
