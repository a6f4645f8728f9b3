// The beats of the music: the beat period, then each beat where it falls, followed through tempo
// changes. Pure functions over the onset curves (tempo_onsets.h), any thread.
//
// The method: the onset curve's autocorrelation summed at the first four multiples of each
// period, a comb of lags as in Davies and Plumbley (2007), "Context-dependent beat tracking of
// musical audio", gives the period; of its halves and doubles, the beat is the level whose
// beats are alike in strength (a faster level alternates strong and weak, as a rock beat's
// hi-hat between kick and snare) and whose half-beats are weaker than its beats. The beats are
// then tracked by dynamic programming as in Ellis (2007), "Beat tracking by dynamic
// programming", with the period it expects taken from the local autocorrelation, so that a tempo
// change is followed; each beat is then moved onto the onset that lies within reach of it.
#pragma once

#include <vector>

#include "tools/tempo_detection/tempo_onsets.h"

struct TempoBeat {
    double seconds = 0;     // the onset's time where the beat lies on one, else the tracker's frame
    float strength = 0;     // the onset's strength, 0 off an onset
    bool on_onset = false;
};

// The onset curve as the tracker reads it: the flux above its local mean, in units of its spread,
// and half as much again of the low band's.
std::vector<float> tempo_beat_curve(const TempoOnsetCurves& curves);

// The beat period in seconds (0 when the music holds too little to tell), for beats from 55 to
// 200 a minute.
double tempo_beat_period(const TempoOnsetCurves& curves);

// The beats, in time order, tracked around a period in seconds.
std::vector<TempoBeat> tempo_track_beats(const TempoOnsetCurves& curves, double period_seconds);
