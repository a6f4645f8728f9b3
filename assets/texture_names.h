// Texture names: the one rule for every GL texture name in the show and its tools. No name is ever
// made by the GL (glGenTextures is never called): every texture lives under a fixed name, given
// here or by the picture catalogue, and is bound and filled by its one owner. The texture loader
// fills the pictures' names on its own thread and context, which shares names with the main one,
// without asking the GL for them: a name the GL handed out could be one the loader has not bound
// yet, and two owners would then write one texture. The web's GL translation keeps no names of
// its own for the same reason.
//
// - 0: the GL's default texture, which nothing fills.
// - 1 .. picture_count: the show's pictures (picture_catalogue.h), fixed as they are because the
//   timeline's picture parameters name them by number and the scenes bind them directly. A
//   parameter or the viewer's pick of the figure's skin may name any number beyond them as well:
//   nothing is loaded there, so the scene draws the name's empty texture.
// - tool_texture_first and up: the tools' own textures, below, one name each, kept clear of the
//   pictures' names (checked here) with room for the catalogue to grow.
//
// The rehearsal's timeline panel draws with Dear ImGui's OpenGL2 back end but must never call the
// back end's NewFrame (ImGui_ImplOpenGL2_NewFrame), whose first call makes the font's texture with
// glGenTextures; the panel uploads the font into panel_font_texture itself.
//
// Data only, any thread.
#pragma once

#include <cstdint>

#include "assets/picture_catalogue.h"

inline constexpr std::uint32_t tool_texture_first = 1001;
inline constexpr std::uint32_t overlay_lines_texture = tool_texture_first;       // the rehearsal overlay's lines
inline constexpr std::uint32_t overlay_errors_texture = tool_texture_first + 1;  // the overlay's reload errors
inline constexpr std::uint32_t panel_font_texture = tool_texture_first + 2;      // the timeline panel's font
inline constexpr std::uint32_t panel_wave_texture = tool_texture_first + 3;      // the panel's waveform lane
inline constexpr std::uint32_t panel_still_texture = tool_texture_first + 4;     // the panel's still layer

static_assert(tool_texture_first > picture_count, "the tools' texture names must stay clear of the pictures'");
