/*
 * presentation_record measures how late each picture appeared, and presentation_row turns those
 * averages into the lead for the next row. Each frame asks for its row first and records after its
 * swap.
 */
#include "demo/presentation_timing.h"

#include <algorithm>

namespace {

// An average of 0.016 and a sample of 0.032 give 0.017.
double smoothed(double average, double sample) { return average + (sample - average) * presentation_smoothing; }

}  // namespace

double presentation_row(PresentationTiming& timing, double music_seconds, double rows_per_second) {
    timing.music_held = music_seconds == timing.last_music_seconds;
    timing.last_music_seconds = music_seconds;
    if (music_seconds <= 0.0) return timing.last_row;
    const double aim = std::min(timing.lead_seconds + 0.5 * timing.interval_seconds, presentation_max_ahead_seconds);
    // With a lead of 0.012 and an interval of 0.016 the aim is 0.020, reached from 0 in about 20
    // frames.
    timing.ahead_seconds += std::clamp(aim - timing.ahead_seconds, -presentation_max_aim_change_seconds,
                                       presentation_max_aim_change_seconds);
    timing.last_row = std::max(timing.last_row, (music_seconds + timing.ahead_seconds) * rows_per_second);
    return timing.last_row;
}

void presentation_restart(PresentationTiming& timing) {
    timing.last_music_seconds = 0.0;
    // Left standing, the old row would win the max in presentation_row and pin a backward seek
    // there.
    timing.last_row = 0.0;
}

void presentation_record(PresentationTiming& timing, double read_seconds, double presented_seconds) {
    const double lead = std::clamp(presented_seconds - read_seconds, 0.0, presentation_max_ahead_seconds);
    const double interval = std::clamp(presented_seconds - timing.last_presented, 0.0, presentation_max_ahead_seconds);
    // The first measures stand for themselves; later ones are averaged in.
    timing.lead_seconds = timing.frames_recorded == 0 ? lead : smoothed(timing.lead_seconds, lead);
    // The first frame's interval is dropped, because last_presented was still 0 and no earlier
    // presentation existed to measure from.
    if (timing.frames_recorded == 1) timing.interval_seconds = interval;
    if (timing.frames_recorded > 1) timing.interval_seconds = smoothed(timing.interval_seconds, interval);
    timing.last_presented = presented_seconds;
    if (timing.frames_recorded < 2) ++timing.frames_recorded;
}
