// The timeline's names, in one place for the show, the tools and the tests: the track set, its
// seven tracks, the music whose position is their clock, the row rate and the word for each
// interpolation. Data only, any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "timeline/value_tracks.h"

// The show reads "res/<track_set_name>_<track>.track" for each of these tracks.
inline constexpr char track_set_name[] = "sync";
// The scene track first, then the six value tracks that the scene reads as its parameters.
inline constexpr std::array<const char*, 7> track_names{"scene",  "track1", "track2", "track3",
                                                        "track4", "track5", "track6"};
inline constexpr int scene_track_index = 0;

// The file a track is read from, in res/: "sync_scene.track" for track 0.
inline std::string track_file_name(std::size_t track) {
    return std::string(track_set_name) + "_" + track_names[track] + ".track";
}

// The show's music, relative to the show's folder (the working directory of the show).
inline constexpr char music_file_name[] = "Tovrel - Zeppelund.mp3";
inline constexpr char music_file_path[] = "res/Tovrel - Zeppelund.mp3";
static_assert(std::string_view(music_file_path).substr(4) == music_file_name);

// A row is a twentieth of a second of music.
inline constexpr double rows_per_second = 20.0;

struct InterpolationWord {
    Interpolation type;
    std::string_view word;   // what tools write
    std::string_view alias;  // another spelling they accept; empty when there is none
};
inline constexpr std::array<InterpolationWord, 4> interpolation_words{{
    {Interpolation::Hold, "hold", ""},
    {Interpolation::Linear, "linear", ""},
    {Interpolation::SmoothStep, "smooth", ""},
    {Interpolation::EaseIn, "ease-in", "easein"},
}};

// The words above as a message lists them.
inline constexpr std::string_view interpolation_word_list = "hold, linear, smooth, ease-in";

constexpr std::optional<Interpolation> interpolation_from_word(std::string_view word) {
    for (const InterpolationWord& w : interpolation_words)
        if (word == w.word || (!w.alias.empty() && word == w.alias)) return w.type;
    return std::nullopt;
}

// The word for a type number; nullptr for a number that is no interpolation.
constexpr const char* interpolation_word(std::int32_t type) {
    for (const InterpolationWord& w : interpolation_words)
        if (static_cast<std::int32_t>(w.type) == type) return w.word.data();
    return nullptr;
}
