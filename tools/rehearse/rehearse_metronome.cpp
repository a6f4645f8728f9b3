/*
 * Steps through the beats from 0 upwards and turns the row of each into a frame number, until one
 * reaches the end.
 */
#include "tools/rehearse/rehearse_metronome.h"

#include <cmath>

#include "timeline/track_catalogue.h"
#include "tools/rehearse/rehearse_transport.h"

std::vector<MusicClick> metronome_clicks(const TempoMap& tempo, double end_row, long rate_hz) {
    const TempoMap map = tempo_map_or_assumed(tempo);
    const double last_row = end_row >= 0 ? end_row : 3600 * rows_per_second;
    std::vector<MusicClick> clicks;
    for (std::int64_t beat = 0;; ++beat) {
        const double row = tempo_exact_row_of_beat(map, beat);
        // Written as a negated less-than so that a NaN row also ends the loop.
        if (!(row < last_row)) break;
        clicks.push_back({std::llround(seconds_of_row(row) * static_cast<double>(rate_hz)),
                          tempo_bar_beat_of_beat(map, beat).beat == 0});
    }
    return clicks;
}
