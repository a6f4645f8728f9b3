// The scene catalogue: every scene the scene track can name, with its name, what it shows, what
// each of its six parameters (the values of track1 .. track6) does, in which unit and range, what
// it keeps between frames and whether the viewer picks the figure's skin. The renderers, the scene
// state, the timeline compiler, the tools and the tests read it from here. Data only, any thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "assets/picture_catalogue.h"
#include "timeline/value_tracks.h"

// Units of the parameters: "units" are the GL's, in which a slide or a card is 2 a side before
// scaling; angles are degrees; brightness and colour run from 0 (none) to 1 (full); "times"
// scales a size; a picture is a texture name (a picture's name in the timeline).
struct SceneParameter {
    std::string_view name;     // the word the timeline text uses; empty when the scene ignores it
    std::string_view meaning;  // what it does, in a few words
    std::string_view unit;     // what a value of 1 is
    float low = 0;             // a useful range, from what the scene shows; the track takes any value
    float high = 0;
};

// What a scene keeps from one frame to the next besides its row and tracks. A frame of a scene
// that keeps something depends on the frames drawn before it, so whoever draws out of the show's
// order steps, takes, restores or resets it through scene_state.h, which does so by this kind:
// scene_state_step steps the kind as a frame of the scene would, scene_state_reset puts every
// kind back to how the show starts (scene_state_at_start).
enum class SceneMemory : std::uint8_t {
    none,          // every frame follows from its row and tracks alone
    scroll_cycle,  // the tile wall's scroll cycle: the row it began at (tile_scroll_shift steps it)
    star_field,    // the stars, the row of their last step and their generator (particle_advance)
};

struct SceneInfo {
    float value;                              // the scene track's value that selects the scene
    std::string_view name;                    // a few words, for people
    std::string_view shows;                   // one line: what is on the screen
    std::array<SceneParameter, 6> parameters;  // track1 .. track6
    // The pictures the scene draws whatever its tracks say, by stem, as its renderer binds them (the
    // figure's first skin, man, where shows_picked_skin lets the viewer pick another).
    std::array<std::string_view, 2> pictures;  // "" where none
    SceneMemory memory;                        // what the scene keeps between frames
    // The figure wears the skin the viewer picks with Left and Right (texture_selector.h), not a
    // fixed picture.
    bool shows_picked_skin;
};

// The unit of a parameter whose value names a picture (the overlay and the plot show its name).
inline constexpr std::string_view picture_unit = "picture";
inline constexpr float first_picture = 1, last_picture = static_cast<float>(picture_count);

// In the order the scene table searches them. The value 6 names no scene.
inline constexpr std::array<SceneInfo, 7> scene_catalogue{{
    {0.0f, "card and slide",
     "a card (empty) with a red bar turning on its left, and a slide in front that can fly and fall away",
     {{{"slide_brightness", "grey level of the slide, 0 black to 1 white", "brightness", 0, 1},
       {"card_brightness", "grey level of the card and red of the bar", "brightness", 0, 1},
       {"bar_angle", "turn of the bar, degrees clockwise", "degrees", -360, 360},
       {"slide_texture", "picture on the slide, by texture name", picture_unit, first_picture, last_picture},
       {"slide_z", "slide's shift toward the viewer", "units", -10, 1},
       {"slide_x", "slide's shift to the right", "units", -4, 4}}}, {"empty", ""}, SceneMemory::none, false},
    {1.0f, "tile scroll",
     "a wall of small tiles of one picture scrolling left, turning and zooming, the figure (man) in front",
     {{{"tile_spin", "turn of each tile, degrees", "degrees", -360, 360},
       {"wall_turn", "turn of the wall, degrees", "degrees", -720, 720},
       {"wall_scale", "size of the wall", "times", 0, 4},
       {"tile_texture", "picture on the tiles, by texture name", picture_unit, first_picture, last_picture},
       {"figure_x", "figure's place, right", "units", -1, 1},
       {"figure_y", "figure's place, up", "units", -0.6f, 0.6f}}}, {"man", ""}, SceneMemory::scroll_cycle, false},
    {2.0f, "particles",
     "stars (star2) drifting through space and the figure riding the tumbling craft",
     {{{"group_turn", "turn of the figure and craft about the vertical, degrees", "degrees", -720, 720},
       {"", "", "", 0, 0},
       {"group_shift", "figure and craft's shift along their turned x axis", "units", -2, 2},
       {"group_depth", "figure and craft's depth, added to -1", "units", -10, 2},
       {"craft_height", "figure and craft's height, less 0.1", "units", -1, 1},
       {"", "", "", 0, 0}}}, {"star2", "man"}, SceneMemory::star_field, true},
    {3.0f, "slide",
     "one slide alone on black, moved and lit by the tracks",
     {{{"slide_brightness", "grey level of the slide, 0 black to 1 white", "brightness", 0, 1},
       {"slide_y", "slide's shift up", "units", -3, 3},
       {"", "", "", 0, 0},
       {"slide_texture", "picture on the slide, by texture name", picture_unit, first_picture, last_picture},
       {"slide_z", "slide's shift toward the viewer", "units", -10, 1},
       {"slide_x", "slide's shift to the right", "units", -4, 4}}}, {"", ""}, SceneMemory::none, false},
    {4.0f, "sign",
     "the tinted sign (sundownleds) turning and scaling behind the figure",
     {{{"sign_red", "red of the sign's tint", "brightness", 0, 1},
       {"sign_green", "green of the sign's tint", "brightness", 0, 1},
       {"sign_blue", "blue of the sign's tint", "brightness", 0, 1},
       {"sign_angle", "turn of the sign, degrees", "degrees", -360, 360},
       {"figure_angle", "turn of the figure, degrees", "degrees", -720, 720},
       {"sign_scale", "size of the sign", "times", 0, 2}}}, {"sundownleds", "man"}, SceneMemory::none, true},
    {5.0f, "craft and truck",
     "the truck (truck-kindasad) driving past, the tumbling craft above, a speech bubble (trucktalks)",
     {{{"truck_x", "truck's place, right", "units", -5, 5},
       {"truck_y", "truck's place, up", "units", -2, 2},
       {"truck_z", "truck's place, toward the viewer", "units", -6, 0},
       {"truck_turn", "turn of the truck about the vertical, degrees", "degrees", -180, 180},
       {"craft_y", "tumbling craft's height", "units", -1, 3},
       {"bubble", "speech bubble shown while not 0", "switch", 0, 1}}},
     {"truck-kindasad", "trucktalks"}, SceneMemory::none, false},
    {7.0f, "scaled slide",
     "one slide on black that grows and shrinks about its centre",
     {{{"slide_brightness", "grey level of the slide, 0 black to 1 white", "brightness", 0, 1},
       {"slide_texture", "picture on the slide, by texture name", picture_unit, first_picture, last_picture},
       {"slide_x", "slide's shift to the right", "units", -4, 4},
       {"slide_y", "slide's shift up", "units", -3, 3},
       {"slide_z", "slide's shift toward the viewer", "units", -10, 1},
       {"slide_scale", "size of the slide", "times", 0, 6}}}, {"", ""}, SceneMemory::none, false},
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

// Whether a scene value ends the show: exact float equality, NaN ends nothing.
constexpr bool scene_ends_show(float scene_value) {
    for (float value : show_end_values)
        if (scene_value == value) return true;
    return false;
}

// The row of the first scene key whose value ends the show; -1 when none does.
constexpr double show_end_row(std::span<const Keyframe> scene_keys) {
    for (const Keyframe& key : scene_keys)
        if (scene_ends_show(key.value)) return key.row;
    return -1;
}

// The scene of that value (exact float equality; NaN names none), or nullptr.
constexpr const SceneInfo* find_scene_info(float value) {
    for (const SceneInfo& scene : scene_catalogue)
        if (scene.value == value) return &scene;
    return nullptr;
}

namespace scene_catalogue_checks {
// Every parameter a scene reads says what it does, in which unit, over which range: the reference
// prints them as they stand.
constexpr bool parameters_are_described() {
    for (const SceneInfo& scene : scene_catalogue) {
        if (scene.shows.empty()) return false;
        for (const SceneParameter& p : scene.parameters)
            if (!p.name.empty() && (p.meaning.empty() || p.unit.empty() || !(p.low < p.high))) return false;
    }
    return true;
}
static_assert(parameters_are_described(), "a scene parameter lacks its meaning, unit or range");
constexpr bool pictures_are_named() {
    for (const SceneInfo& scene : scene_catalogue)
        for (const std::string_view stem : scene.pictures)
            if (!stem.empty() && find_picture_name(stem) == 0) return false;
    return true;
}
static_assert(pictures_are_named(), "a scene's picture names no picture of the catalogue");
}  // namespace scene_catalogue_checks
