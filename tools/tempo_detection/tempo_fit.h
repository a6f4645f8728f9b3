// The tempo lines fitted to the beats: a grid of beats whose time runs straight within each tempo
// section and on without a jump across a change (as the timeline's tempo map counts bars on), fitted
// to the beat times by weighted least squares, then each tempo written with the fewest decimals
// that keep its last beat within 3 ms, and bar 0 to the millisecond, each section refitted after
// the one before it is rounded. Beside it, the grid's support in the onsets themselves, and the
// one tempo that the onsets support best (a search that beats picked wrongly do not pull). Pure
// functions, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/tempo_detection/tempo_onsets.h"

struct TempoFitBeat {
    std::int64_t beat = 0;   // counted from bar 0's downbeat (negative: a pickup)
    double seconds = 0;
    double weight = 1;
};

struct TempoFitSection {
    std::int64_t from_beat = 0;   // the first section's 0; the others on a bar line
    int beats_per_bar = 4;
    double bpm = 0;               // as written
    int decimals = 0;             // how many bpm is written with
    double fitted_bpm = 0;        // before rounding
    double bpm_spread = 0;        // the fit's standard error
    double from_seconds = 0;      // where from_beat falls with the written tempos
};

struct TempoFit {
    double offset_seconds = 0;    // bar 0, to the millisecond
    std::vector<TempoFitSection> sections;
};

// The fit of beats to sections that start at the given beats (the first at 0, each later one
// after the one before), with their beats a bar. Sections without fitted beats take the tempo
// that carries the grid from the one before to the one after; a fit without beats is empty.
TempoFit tempo_fit_grid(const std::vector<TempoFitBeat>& beats, const std::vector<std::int64_t>& section_beats,
                        const std::vector<int>& beats_per_bar);

// A beat's time on the fitted grid, and the beat (with its fraction) at a time; before bar 0 in
// the first tempo.
double tempo_fit_seconds(const TempoFit& fit, std::int64_t beat);
double tempo_fit_beat(const TempoFit& fit, double seconds);

// The mean squared distance of the beats from the fitted grid (1e9 when there is nothing).
double tempo_fit_misfit(const TempoFit& fit, const std::vector<TempoFitBeat>& beats);

// The onset strength within 20 ms of the grid's beats between two times.
double tempo_onset_support(const TempoFit& fit, const std::vector<TempoOnset>& onsets, double from, double to);

// One tempo over the whole of [from, to] that meets the most onset strength within 20 ms of its
// beats, between two tempos (beats a minute, 20 to 600); a_beat_seconds is where it puts a beat.
struct TempoSingleGrid {
    double bpm = 0;
    double a_beat_seconds = 0;
    double support = 0;
};
TempoSingleGrid tempo_best_single_grid(const std::vector<TempoOnset>& onsets, double from, double to, double low, double high);
