// Stepping the scenes that keep state without drawing them. Main thread.
#include "scenes/scenes.h"

void step_scene_unseen(SceneRenderer renderer, double row) {
    if (renderer == draw_tile_scroll_scene) tile_scroll_shift(row);
    else if (renderer == draw_particle_scene) particle_advance(row);
}
