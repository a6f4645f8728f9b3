#include "demo/scene_snapshot.h"

#include <algorithm>

SceneSnapshot scene_snapshot_take() {
    SceneSnapshot snapshot{tile_scroll_start, particle_store, {}, particle_last_row, particle_random_state};
    if (particle_store) std::copy_n(particle_store, particle_count, snapshot.particles.begin());
    return snapshot;
}

void scene_snapshot_restore(const SceneSnapshot& snapshot) {
    tile_scroll_start = snapshot.tile_scroll_start;
    // A field made since the snapshot is made again, the same, from the restored generator.
    particle_store = snapshot.particle_store;
    if (particle_store) std::copy_n(snapshot.particles.begin(), particle_count, particle_store);
    particle_last_row = snapshot.particle_last_row;
    particle_random_state = snapshot.particle_random_state;
}
