// The bars: how many beats a bar holds (3 or 4) and which beat is the downbeat, from the accents
// of the beats: where the chords change (the beat-synchronous chroma turning), the low band's
// onsets (kick drum, bass) and the whole flux, each compared between the positions in the bar
// (the downbeat's accent per bar position, as in Goto (2001), "An audio-based real-time beat
// tracking system", which takes chord changes for bar lines). Pure functions, any thread.
#pragma once

#include <cstddef>
#include <vector>

#include "tools/tempo_detection/tempo_beats.h"
#include "tools/tempo_detection/tempo_onsets.h"

struct TempoBars {
    int beats_per_bar = 4;
    std::size_t first_downbeat = 0;  // the index of a downbeat among the beats, below beats_per_bar
    double contrast = 0;             // the downbeat's accent over the other positions', in spreads
    double runner_up = 0;            // the same for the next best metre and downbeat
};

// The bars of beats[from, to); the beats in time order.
TempoBars tempo_find_bars(const TempoOnsetCurves& curves, const std::vector<TempoBeat>& beats, std::size_t from,
                          std::size_t to);
