/*
 * Saves, puts back and advances what the two stateful scenes remember, copying the particles by
 * value so that later drawing cannot alter a saved record; stepping goes through the catalogue's
 * memory of the scene.
 */
#include "scenes/scene_state.h"

#include <algorithm>

#include "scenes/scene_catalogue.h"

SceneState scene_state_take() {
    SceneState state{tile_scroll_start, particle_store, {}, particle_last_row, particle_random_state};
    if (particle_store) std::copy_n(particle_store, particle_count, state.particles.begin());
    return state;
}

void scene_state_restore(const SceneState& state) {
    tile_scroll_start = state.tile_scroll_start;
    particle_store = state.particle_store;
    // The pointer goes back first because it decides the copy: when it is null, no block is
    // touched.
    if (particle_store) std::copy_n(state.particles.begin(), particle_count, particle_store);
    particle_last_row = state.particle_last_row;
    particle_random_state = state.particle_random_state;
}

void scene_state_reset() { scene_state_restore(scene_state_at_start); }

void scene_state_step(float scene_value, double row) {
    const SceneInfo* scene = find_scene_info(scene_value);
    switch (scene ? scene->memory : SceneMemory::none) {
        case SceneMemory::none:
            return;
        case SceneMemory::scroll_cycle:
            tile_scroll_shift(row);
            return;
        case SceneMemory::star_field:
            particle_advance(row);
            return;
    }
}
