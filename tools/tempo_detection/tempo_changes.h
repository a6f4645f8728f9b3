// Where the tempo changes, and where the music has no steady beat: the tracked beats split into
// stretches of one tempo each by optimal partitioning (Jackson et al. (2005), "An algorithm for
// optimal partitioning of data on an interval": the least sum of each stretch's squared misfit
// to a straight line of beat times plus a penalty a stretch), then each stretch judged steady or
// not by how many of its beats lie on onsets and how closely they follow its line. Pure
// functions, any thread.
#pragma once

#include <cstddef>
#include <vector>

#include "tools/tempo_detection/tempo_beats.h"
#include "tools/tempo_detection/tempo_fit.h"

struct TempoStretch {
    std::size_t first_beat = 0;   // beats[first_beat, end_beat)
    std::size_t end_beat = 0;
    double seconds_a_beat = 0;    // its line's slope
    double misfit_seconds = 0;    // the root mean square of its beats on onsets about its line
    double on_onsets = 0;         // the share of its beats that lie on onsets
    bool steady = false;
};

// Whether a beat counts in the fits: on an onset, and within 30 ms of the line through its six
// neighbours before it or of the line through those after it (a beat the tracker put on a stray
// onset does not; one at a change of tempo does).
std::vector<bool> tempo_fitting_beats(const std::vector<TempoBeat>& beats);

// The stretches, covering all the beats in order; neighbours that are both unsteady are one.
std::vector<TempoStretch> tempo_split_stretches(const std::vector<TempoBeat>& beats);

// Sections by the beat each starts on and its beats a bar, as the fit takes them. Neighbouring
// sections of one metre whose tempos are alike (within 1 %, or within three times the fits'
// spread) become one; true when two were joined.
bool tempo_merge_alike_sections(std::vector<std::int64_t>& starts, std::vector<int>& metres, const TempoFit& fit);

// A change the music does not need: without it the grid's beats over the two sections meet
// nearly as much onset strength (97 %) or lie as close to the fitted beats (within 2 ms, root
// mean square), or its section holds fewer than eight beats. The one that costs least goes; false
// when none is needless.
bool tempo_drop_needless_change(std::vector<std::int64_t>& starts, std::vector<int>& metres,
                                const std::vector<TempoFitBeat>& beats, const std::vector<TempoOnset>& onsets,
                                const TempoFit& fit);
