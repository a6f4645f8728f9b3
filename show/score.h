// The default show's music, rendered from the score in score.cpp: 150 BPM, 88 bars of 4/4,
// 44.1 kHz stereo. At 20 rows a second a beat is 8 rows and a bar 32, so bar b starts at row 32b
// and the music ends at row 2816. Offline, any thread; the same call gives the same samples.
#pragma once

#include <cstdint>
#include <vector>

inline constexpr int show_music_rate = 44100;
inline constexpr int show_music_bars = 88;
inline constexpr std::int64_t show_music_frames = std::int64_t{show_music_rate} * 60 / 150 * 4 * show_music_bars;

// Interleaved 16-bit stereo, show_music_frames frames.
std::vector<std::int16_t> render_show_music();
