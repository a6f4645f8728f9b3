// The picture catalogue: every picture of the show, the fixed GL texture name it is loaded into,
// its file, whether it is stored bottom row first, where the show uses it and a size that suits. The loader reads it in this order (start-up
// waits for the first two), the scenes name their fixed pictures through picture_name, and the
// timeline compiler, the picture generator and the tools read the files' names from here.
// Data only, any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

struct TextureEntry {
    std::uint32_t name;  // the GL texture name, used directly
    const char* path;    // relative to the show's folder: "res/<stem>.png"
    bool flip;           // store the bottom row first
    std::string_view use = {};  // where the show puts it when no track picks it, for people
    std::uint32_t side = 0;     // the side in pixels of the default show's picture, a size that suits
};

// Every picture is drawn on a square (a slide, a tile, a card, a sprite) or wrapped around a
// figure by its square skin map, so a picture of another shape is stretched to a square.
// Any picture can also be picked for a slide or the tiles through a picture parameter.
inline constexpr std::array<TextureEntry, 17> texture_table{{
    {1, "res/empty.png", true, "the card of scene 0", 512},
    {6, "res/screen1.png", true, "a slide: the title", 1024},
    {7, "res/screen2.png", true, "a slide", 1024},
    {8, "res/screen3.png", true, "a slide", 1024},
    {9, "res/screen4.png", true, "a slide", 1024},
    {10, "res/greetings.png", true, "a slide", 1024},
    {11, "res/credits.png", true, "a slide", 1024},
    {2, "res/man.png", false, "the figure's skin in scenes 1, 2 and 4 (the viewer's first pick)", 512},
    {3, "res/star.png", true, "a tile; the figure's skin after one Right", 128},
    {4, "res/vrenk.png", true, "a slide; the figure's skin after two Rights", 512},
    {5, "res/truck-kindasad.png", true, "the truck of scene 5", 512},
    {12, "res/star2.png", true, "the drifting stars of scene 2", 128},
    {13, "res/man2.png", false, "the figure's skin after eleven Rights", 512},
    {14, "res/sundownleds.png", true, "the sign of scene 4", 512},
    {15, "res/trucktalks.png", true, "the speech bubble of scene 5", 512},
    {16, "res/tile.png", true, "a tile", 128},
    {17, "res/vrenkbollocks.png", true, "a slide", 512},
}};

// The texture names are 1 .. picture_count, each used once (texture_names.h: the rule for every
// texture name, the tools' own included).
inline constexpr std::uint32_t picture_count = texture_table.size();

// "screen1" for "res/screen1.png": the word the timeline text and the generator use.
constexpr std::string_view picture_stem(const TextureEntry& entry) {
    std::string_view path = entry.path;
    path.remove_prefix(std::string_view("res/").size());
    path.remove_suffix(std::string_view(".png").size());
    return path;
}

// The texture name of a picture by its stem; 0 when there is none.
constexpr std::uint32_t find_picture_name(std::string_view stem) {
    for (const TextureEntry& entry : texture_table)
        if (picture_stem(entry) == stem) return entry.name;
    return 0;
}

// The stem of the picture loaded into a texture name; empty when no picture is.
constexpr std::string_view picture_stem_of_name(std::uint32_t name) {
    for (const TextureEntry& entry : texture_table)
        if (entry.name == name) return picture_stem(entry);
    return {};
}

// The texture name a picture parameter's value binds, as the scenes bind it: truncated toward zero
// through a signed 64-bit integer, its low 32 bits kept; values the integer cannot hold (and NaN,
// which fails both comparisons) would be undefined behaviour, so they give 0.
constexpr std::uint32_t texture_name_of_value(float value) {
    const double v = value;
    if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return 0;
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(v)));
}

// The same for a stem written in the code: a misspelt one does not compile.
consteval std::uint32_t picture_name(std::string_view stem) {
    const std::uint32_t name = find_picture_name(stem);
    if (name == 0) throw "no picture has this stem";
    return name;
}

namespace picture_catalogue_checks {
constexpr bool names_are_one_to_count() {
    std::array<bool, picture_count + 1> seen{};
    for (const TextureEntry& entry : texture_table) {
        if (entry.name < 1 || entry.name > picture_count || seen[entry.name]) return false;
        seen[entry.name] = true;
    }
    return true;
}
static_assert(names_are_one_to_count(), "texture names must be 1 .. picture_count, each once");
constexpr bool uses_are_described() {
    for (const TextureEntry& entry : texture_table)
        if (entry.use.empty() || entry.side == 0) return false;
    return true;
}
static_assert(uses_are_described(), "every picture says where the show uses it and a size that suits");
}  // namespace picture_catalogue_checks
