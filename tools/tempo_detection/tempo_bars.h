// The bars: how many beats a bar holds (3 or 4) and which beat is the downbeat, from the accents
// of the beats: where the chords change (the beat-synchronous chroma turning), the low band's
// onsets (kick drum, bass) and the whole flux, each compared between the positions in the bar
// (the downbeat's accent per bar position, as in Goto (2001), "An audio-based real-time beat
// tracking system", which takes chord changes for bar lines), over the whole piece; then bar by
// bar over the fitted grid's beats, where the metre may change. Pure functions, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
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

// The metre bar by bar, where it may change: the bar lines of beats at the given times (in order,
// one beat apart), each bar of 3 or 4 beats, the best path over bar lines by dynamic programming,
// the metre a state that may change only where a bar ends, as in the bar-pointer model of
// Whiteley, Cemgil and Godsill (2006), "Bayesian modelling of temporal structure in musical
// audio". A bar scores by its downbeat's contrast (on the chroma's novelty: one bar's chord
// giving way to the next) and by how alike its beats' rhythms are to those a bar of its metre
// away rather than a bar of the other (the recurrence of beat-segment descriptors by which Gouyon
// and Herrera (2003), "Determination of the meter of musical audio signals: seeking recurrences
// in beat segment descriptors", tell duple from triple metre); a change of metre costs enough
// that only the music's evidence over some bars pays for it. Sections of one metre each, in
// order; a single bar at either end goes with its neighbour. Empty for fewer than 8 beats, and
// when the metre changes but a section shows its metre clearly neither by its rhythm nor by its
// downbeats (the whole piece's metre stands then).
struct TempoMetre {
    std::size_t from_beat = 0;  // its first downbeat, an index into the beat times
    int beats_per_bar = 4;
    std::int64_t bars = 0;
    double contrast = 0;        // the mean of its bars' contrasts, as TempoBars's
    double runner_up = 0;       // the same for the best other metre or downbeat over its beats
    double recurrence = 0;      // how much more alike its beats are a bar apart than a bar of the other metre apart, 0 to 1
};
std::vector<TempoMetre> tempo_find_metres(const TempoOnsetCurves& curves, const std::vector<double>& beat_seconds);
