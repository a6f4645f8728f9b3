// The seven scene renderers, one per scene value of the timeline's scene table. Each draws one
// whole frame from the row and the six track values it is given (see scene_kit.h for the rules).
#pragma once

void draw_card_and_slide_scene(double row, float t1, float t2, float t3, float t4, float t5, float t6);
void draw_tile_scroll_scene(double row, float t1, float t2, float t3, float t4, float t5, float t6);
void draw_particle_scene(double row, float t1, float t2, float t3, float t4, float t5, float t6);
void draw_slide_scene(double row, float t1, float t2, float t3, float t4, float t5, float t6);
void draw_sign_scene(double row, float t1, float t2, float t3, float t4, float t5, float t6);
void draw_craft_and_truck_scene(double row, float t1, float t2, float t3, float t4, float t5, float t6);
void draw_scaled_slide_scene(double row, float t1, float t2, float t3, float t4, float t5, float t6);
