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
