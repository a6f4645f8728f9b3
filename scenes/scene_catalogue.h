// The scene catalogue: every scene the scene track can name, with its name and what each of its six
// parameters (the values of track1 .. track6) does. The renderers, the timeline compiler, the
// tools and the tests read it from here. Data only, any thread.
#pragma once

#include <array>
#include <string_view>

struct SceneParameter {
    std::string_view name;     // the word the timeline text uses; empty when the scene ignores it
    std::string_view meaning;  // what it does, in a few words
};

struct SceneInfo {
    float value;                              // the scene track's value that selects the scene
    std::string_view name;                    // a few words, for people
    std::array<SceneParameter, 6> parameters;  // track1 .. track6
};

// In the order the scene table searches them. The value 6 names no scene.
inline constexpr std::array<SceneInfo, 7> scene_catalogue{{
    {0.0f, "card and slide",
     {{{"slide_brightness", "grey level of the slide, 0 black to 1 white"},
       {"card_brightness", "grey level of the card and red of the bar"},
       {"bar_angle", "turn of the bar, degrees clockwise"},
       {"slide_texture", "picture on the slide, by texture name"},
       {"slide_z", "slide's shift toward the viewer"},
       {"slide_x", "slide's shift to the right"}}}},
    {1.0f, "tile scroll",
     {{{"tile_spin", "turn of each tile, degrees"},
       {"wall_turn", "turn of the wall, degrees"},
       {"wall_scale", "size of the wall"},
       {"tile_texture", "picture on the tiles, by texture name"},
       {"figure_x", "figure's place, right"},
       {"figure_y", "figure's place, up"}}}},
    {2.0f, "particles",
     {{{"group_turn", "turn of the figure and craft about the vertical, degrees"},
       {"", ""},
       {"group_shift", "figure and craft's shift along their turned x axis"},
       {"group_depth", "figure and craft's depth, added to -1"},
       {"craft_height", "figure and craft's height, less 0.1"},
       {"", ""}}}},
    {3.0f, "slide",
     {{{"slide_brightness", "grey level of the slide, 0 black to 1 white"},
       {"slide_y", "slide's shift up"},
       {"", ""},
       {"slide_texture", "picture on the slide, by texture name"},
       {"slide_z", "slide's shift toward the viewer"},
       {"slide_x", "slide's shift to the right"}}}},
    {4.0f, "sign",
     {{{"sign_red", "red of the sign's tint"},
       {"sign_green", "green of the sign's tint"},
       {"sign_blue", "blue of the sign's tint"},
       {"sign_angle", "turn of the sign, degrees"},
       {"figure_angle", "turn of the figure, degrees"},
       {"sign_scale", "size of the sign"}}}},
    {5.0f, "craft and truck",
     {{{"truck_x", "truck's place, right"},
       {"truck_y", "truck's place, up"},
       {"truck_z", "truck's place, toward the viewer"},
       {"truck_turn", "turn of the truck about the vertical, degrees"},
       {"craft_y", "tumbling craft's height"},
       {"bubble", "speech bubble shown while not 0"}}}},
    {7.0f, "scaled slide",
     {{{"slide_brightness", "grey level of the slide, 0 black to 1 white"},
       {"slide_texture", "picture on the slide, by texture name"},
       {"slide_x", "slide's shift to the right"},
       {"slide_y", "slide's shift up"},
       {"slide_z", "slide's shift toward the viewer"},
       {"slide_scale", "size of the slide"}}}},
}};

// For each scene of the catalogue, in its order: a row and six parameter values that show what the
// scene does (pieces turned, tinted, shifted, scaled). The scene sheet draws them; the picture
// tests vary each parameter from them.
struct SceneExample {
    double row;
    std::array<float, 6> values;
};
inline constexpr std::array<SceneExample, scene_catalogue.size()> scene_examples{{
    {0.0, {1.0f, 1.0f, 60.0f, 6.0f, 0.0f, 0.0f}},
    {106.0, {20.0f, 10.0f, 1.0f, 16.0f, 0.3f, -0.35f}},
    {5.0, {70.0f, 0.0f, 0.0f, -0.5f, 0.0f, 0.0f}},  // a row past 0, so that the stars have stepped
    {0.0, {1.0f, 0.2f, 0.0f, 7.0f, 0.0f, 0.0f}},
    {0.0, {1.0f, 0.6f, 0.2f, 15.0f, -10.0f, 1.5f}},
    {40.0, {0.9f, -0.4f, -3.0f, 30.0f, 0.25f, 1.0f}},
    {0.0, {0.8f, 9.0f, 0.0f, 0.0f, 0.0f, 0.7f}},
}};

// Scene values that end the show: the timeline's "end" writes the first.
inline constexpr std::array<float, 2> show_end_values{8.0f, 777.0f};

// The scene of that value (exact float equality; NaN names none), or nullptr.
constexpr const SceneInfo* find_scene_info(float value) {
    for (const SceneInfo& scene : scene_catalogue)
        if (scene.value == value) return &scene;
    return nullptr;
}
