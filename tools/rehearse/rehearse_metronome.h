// The rehearsal's metronome: the clicks of the timeline's beat grid, as the music's frames where
// each beat of the tempo map (offsets, changes of tempo and bars of any length) falls, accented on
// the first beat of each bar, from bar 0 to the end. The main thread makes the list whenever the
// tempo changes and hands it to the player (music_set_clicks), which mixes it in as it plays.
// Pure function.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/music_clicks.h"
#include "tools/show_timeline/timeline_time.h"

// The clicks of every beat from bar 0 whose row lies before end_row (below 0: an hour of music),
// at their exact rows (to the nearest frame at rate_hz). The assumed tempo for an empty map.
std::vector<MusicClick> metronome_clicks(const TempoMap& tempo, double end_row, long rate_hz);
