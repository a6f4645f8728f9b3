// The picture catalogue: every picture of the show, the fixed GL texture name it is loaded into,
// its file and whether it is stored bottom row first. The loader reads it in this order (start-up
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
};

inline constexpr std::array<TextureEntry, 17> texture_table{{
    {1, "res/empty.png", true},
    {6, "res/screen1.png", true},
    {7, "res/screen2.png", true},
    {8, "res/screen3.png", true},
    {9, "res/screen4.png", true},
    {10, "res/greetings.png", true},
    {11, "res/credits.png", true},
    {2, "res/man.png", false},
    {3, "res/star.png", true},
    {4, "res/vrenk.png", true},
    {5, "res/truck-kindasad.png", true},
    {12, "res/star2.png", true},
    {13, "res/man2.png", false},
    {14, "res/sundownleds.png", true},
    {15, "res/trucktalks.png", true},
    {16, "res/tile.png", true},
    {17, "res/vrenkbollocks.png", true},
}};

// The texture names are 1 .. picture_count, each used once.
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
}  // namespace picture_catalogue_checks
