// The tempo lines fitted to the beats: a grid of beats whose time runs straight within each tempo
// section and on without a jump across a change (as the timeline's tempo map counts bars on), fitted
// to the beat times by weighted least squares, then each tempo written with the fewest decimals
// that keep its last beat within 3 ms, and bar 0 to the millisecond, each section refitted after
// the one before it is rounded. Pure functions, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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

