/*
 * Checks the two lookups that decide what a scene value does: which renderer draws it and whether
 * it ends the show. Each table row is put to both, so a drawing value is also shown not to end the
 * show, and an ending one to have no renderer.
 */
#include "demo/scene_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "scenes/scenes.h"

namespace {

// A null renderer with ends_show false is a valid expectation: the value neither draws nor ends.
struct SceneCase {
    float value;
    SceneRenderer renderer;
    bool ends_show;
    const char* why;
};

}  // namespace

TEST(SceneTable, ChoiceByExactValue) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The nextafter rows take the adjacent float, such as 8 + 2^-20 above 8, so a comparison with
    // any tolerance fails them; 2.5 catches truncation to 2.
    const SceneCase cases[] = {
        {0.0f, draw_card_and_slide_scene, false, "scene 0"},
        {-0.0f, draw_card_and_slide_scene, false, "negative zero equals 0"},
        {1.0f, draw_tile_scroll_scene, false, "scene 1"},
        {2.0f, draw_particle_scene, false, "scene 2"},
        {3.0f, draw_slide_scene, false, "scene 3"},
        {4.0f, draw_sign_scene, false, "scene 4"},
        {5.0f, draw_craft_and_truck_scene, false, "scene 5"},
        {7.0f, draw_scaled_slide_scene, false, "scene 7"},
        {6.0f, nullptr, false, "6 has no renderer"},
        {2.5f, nullptr, false, "half-way between two scenes"},
        {std::nextafter(1.0f, 0.0f), nullptr, false, "just below 1"},
        {std::nextafter(1.0f, 2.0f), nullptr, false, "just above 1"},
        {-1.0f, nullptr, false, "negative"},
        {nan, nullptr, false, "NaN matches nothing"},
        {inf, nullptr, false, "infinity"},
        {8.0f, nullptr, true, "8 ends"},
        {777.0f, nullptr, true, "777 ends"},
        {9.0f, nullptr, false, "9 neither draws nor ends"},
        {776.0f, nullptr, false, "776 neither draws nor ends"},
        {std::nextafter(8.0f, 9.0f), nullptr, false, "just above 8"},
        {std::nextafter(777.0f, 0.0f), nullptr, false, "just below 777"},
    };
    for (const SceneCase& c : cases) {
        // A failure prints the expression c.value, not its number, so why identifies the row.
        EXPECT_EQ(scene_renderer_for(c.value), c.renderer) << c.why;
        EXPECT_EQ(scene_ends_show(c.value), c.ends_show) << c.why;
    }
}
