// The seven scene renderers, one per scene value of the timeline's scene table. Each draws one
// whole frame from the row and the six track values it is given (see scene_kit.h for the rules).
//
// Main thread only. Two scenes keep state between frames (their catalogue entries' memory): the
// tile-scroll cycle and the particle field with its random generator. Each variable is defined in its scene's .cpp and written only
// there and by scene_state.h (take, restore, reset); it is declared here so that tests can read it.
#pragma once

#include <cstdint>

#include "scenes/scene_kit.h"

void draw_card_and_slide_scene(double row, float t1, float t2, float t3, float t4, float t5, float t6);
void draw_tile_scroll_scene(double row, float t1, float t2, float t3, float t4, float t5, float t6);
void draw_particle_scene(double row, float t1, float t2, float t3, float t4, float t5, float t6);
void draw_slide_scene(double row, float t1, float t2, float t3, float t4, float t5, float t6);
void draw_sign_scene(double row, float t1, float t2, float t3, float t4, float t5, float t6);
void draw_craft_and_truck_scene(double row, float t1, float t2, float t3, float t4, float t5, float t6);
void draw_scaled_slide_scene(double row, float t1, float t2, float t3, float t4, float t5, float t6);

// Tile scroll: the row at which the current scroll cycle began; negative until the first frame.
extern double tile_scroll_start;
// Advances the cycle for this row (a new one begins when none has, when more than 12 rows have
// passed, or when the row went back) and returns the wall's x shift, 0 .. -0.6.
float tile_scroll_shift(double row);

// Particles: one star; the field of 64 is filled on the scene's first frame.
struct Particle {
    float x;      // drawn at twice this value
    float y;
    float speed;  // x falls by this much per step; the spin per step is speed * 100 degrees
    float angle;  // degrees about the view axis, never wrapped
};
constexpr int particle_count = 64;
extern Particle* particle_store;             // nullptr until the first frame, then a static block of 64
extern double particle_last_row;             // the row of the latest step
extern std::uint32_t particle_random_state;
// The next integer 0 .. 32767 of the particles' own generator (the classic linear congruential
// one: state * 214013 + 2531011, bits 16 to 30), the same sequence on every platform.
int particle_random();
// Creates the field on first use, then steps it once if the row differs from the last step's:
// the particle scene's stepping, without drawing.
void particle_advance(double row);
// For a frame that shows the same music time as the frame before, though at a row of its own (the
// presentation's aim still settling): the field takes the row as its latest step without moving,
// so that it never steps twice at one music time. Nothing before the field is made.
void particle_hold_step(double row);
