// The two stateful scenes' state as one record: the tile scroll's cycle start, the particle field,
// the row of its last step and its generator. The scenes own the variables (scenes.h); this module
// is the only other writer, on behalf of callers that draw without the drawing counting as one of
// the show's frames: take before and restore after (start-up's unseen first frame), or reset to
// how the show starts (the tests); and it steps the state as a frame would, without drawing, for a
// capture that starts part-way into the show.
//
// Main thread, as the scenes themselves.
#pragma once

#include <array>
#include <cstdint>

#include "scenes/scenes.h"

struct SceneState {
    double tile_scroll_start;
    Particle* particle_store;                        // nullptr until the field is made
    std::array<Particle, particle_count> particles;  // the field's contents when it exists
    double particle_last_row;
    std::uint32_t particle_random_state;
};

// How the show starts: no scroll cycle, no field, no step yet, the generator at its seed. The
// variables' definitions take their start values from here.
inline constexpr SceneState scene_state_at_start{-1.0, nullptr, {}, 0.0, 1};

SceneState scene_state_take();
// A field made since the state was taken is dropped, to be made again, the same, from the
// restored generator.
void scene_state_restore(const SceneState& state);
void scene_state_reset();
// What drawing a frame at the row of the scene of this scene value does to the scenes' state, by
// the catalogue's memory of the scene (a new tile-scroll cycle, a step of the star field), without
// drawing; nothing for a scene that keeps nothing or a value that names none. A capture steps
// through every frame before its first, so its frames are those of a capture from row 0.
void scene_state_step(float scene_value, double row);
