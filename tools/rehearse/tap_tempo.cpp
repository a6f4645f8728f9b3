/*
 * Keeps a sliding window of tap times and derives the tempo from its two ends.
 */
#include "tools/rehearse/tap_tempo.h"

#include <cmath>

void tap_tempo_add(TapTempo& tempo, double seconds) {
    if (!std::isfinite(seconds)) return;
    // An equal time clears too, so the times strictly ascend and the mean below stays above zero.
    if (!tempo.taps.empty() && (seconds <= tempo.taps.back() || seconds - tempo.taps.back() > tap_tempo_pause_seconds))
        tempo.taps.clear();
    tempo.taps.push_back(seconds);
    if (tempo.taps.size() > tap_tempo_taps) tempo.taps.erase(tempo.taps.begin());
}

std::optional<double> tap_tempo_bpm(const TapTempo& tempo) {
    if (tempo.taps.size() < 2) return std::nullopt;
    // Taps at 0, 0.5 and 1 s: 1 over 2 intervals is 0.5, so 120.
    const double mean = (tempo.taps.back() - tempo.taps.front()) / static_cast<double>(tempo.taps.size() - 1);
    return 60 / mean;
}
