#include "demo/scene_table.h"

#include "scenes/scene_catalogue.h"
#include "scenes/scenes.h"

namespace {

// The renderer of each scene of the catalogue, in the catalogue's order.
constexpr SceneRenderer scene_renderers[] = {
    draw_card_and_slide_scene, draw_tile_scroll_scene, draw_particle_scene,       draw_slide_scene,
    draw_sign_scene,           draw_craft_and_truck_scene, draw_scaled_slide_scene,
};
static_assert(std::size(scene_renderers) == scene_catalogue.size(), "one renderer for each scene of the catalogue");

}  // namespace

SceneRenderer scene_renderer_for(float scene_value) {
    // Exact float equality: a value interpolated between two scene numbers names no scene, and
    // NaN compares unequal to everything.
    for (std::size_t i = 0; i < scene_catalogue.size(); ++i) {
        if (scene_value == scene_catalogue[i].value) return scene_renderers[i];
    }
    return nullptr;
}
