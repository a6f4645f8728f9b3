// Tap tempo: the author taps a key on the beats while the music plays, and the taps give the
// tempo, 60 over the mean interval of the latest taps (the first to the last of them over their
// count less one), so that a steady hand converges as it goes on. A pause longer than
// tap_tempo_pause_seconds (or a tap before the latest, as after a restart of the clock) starts
// the taps afresh. Pure functions over a plain record; the panel's input keeps one.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

inline constexpr std::size_t tap_tempo_taps = 8;          // the latest taps the tempo is taken over
inline constexpr double tap_tempo_pause_seconds = 2.0;    // slower than 30 beats a minute: a new start

struct TapTempo {
    std::vector<double> taps;  // seconds of the latest taps, at most tap_tempo_taps, ascending
};

// A tap at `seconds` (any clock that runs on as the music plays).
void tap_tempo_add(TapTempo& tempo, double seconds);
// Beats a minute from two taps on; nullopt before.
std::optional<double> tap_tempo_bpm(const TapTempo& tempo);
