// The scenes' own state (the tile scroll's start, the particle field and its generator) taken and
// put back, so that a frame can be drawn without counting as one of the show's: start-up draws
// its first frame once unseen, so that a software renderer compiles what that frame needs during
// the pause instead of on screen. Main thread.
#pragma once

#include <array>
#include <cstdint>

#include "scenes/scenes.h"

struct SceneSnapshot {
    double tile_scroll_start;
    Particle* particle_store;
    std::array<Particle, particle_count> particles;  // the field's contents when it exists
    double particle_last_row;
    std::uint32_t particle_random_state;
};

SceneSnapshot scene_snapshot_take();
void scene_snapshot_restore(const SceneSnapshot& snapshot);
