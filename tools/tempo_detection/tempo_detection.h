// Tempo detection: the tempo lines of a timeline found in its music (where bar 0 falls, the
// tempo, the beats a bar, the changes), with how sure each is and where the music has no steady
// beat. The stages live a file each: onsets (tempo_onsets.h), the beats (tempo_beats.h), the
// changes (tempo_changes.h), the bars (tempo_bars.h), the fit of the lines (tempo_fit.h), the
// metre's changes over the fitted grid (tempo_metres.h); the lines' text is tempo_lines.h. Pure
// functions over mono samples, any thread; the music file is decoded as the show decodes it
// (platform/music_source.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TempoFoundSection {
    std::int64_t from_bar = 0;
    double bpm = 0;                 // as written, with `decimals` decimals
    int decimals = 0;
    int beats_per_bar = 4;
    double from_seconds = 0;        // where from_bar falls
    double to_seconds = 0;          // where the next section starts, or the last beat of the music
    double fitted_bpm = 0;          // before rounding
    double bpm_spread = 0;          // the fit's standard error, beats a minute
    std::size_t strong_onsets = 0;  // the strongest quarter of the onsets in the section
    double strong_on_beats = 0;     // their share within 20 ms of one of its beats
    // Where the metre changes at from_bar: its downbeats' contrast against the best other metre's
    // or downbeat's over its bars, and how much more alike its beats are a bar apart than a bar
    // of the other metre apart (tempo_bars.h).
    bool metre_changes = false;
    double metre_contrast = 0, metre_runner_up = 0, metre_recurrence = 0;
};

struct TempoStretchFound {
    double from_seconds = 0;
    double to_seconds = 0;
};

struct TempoDetection {
    std::string why_not;                     // empty when the tempo was found
    double music_seconds = 0;
    std::vector<TempoFoundSection> sections; // the first from bar 0
    std::vector<TempoStretchFound> unsteady; // where the music has no steady beat
    double downbeat_contrast = 0;            // the downbeat's accent over the other positions'
    double downbeat_runner_up = 0;           // the same for the next best metre or downbeat
};

// The tempo of `count` mono samples at `rate_hz`, or of their onset curves (tempo_onsets.h).
TempoDetection tempo_detect(const float* samples, std::size_t count, long rate_hz);
struct TempoOnsetCurves;
TempoDetection tempo_detect_curves(const TempoOnsetCurves& curves, double music_seconds);

// The tempo of a music file (MP3, WAV or Ogg Vorbis, told by its content), at most its first
// hour, decoded a chunk at a time.
// false with error set when the file holds no music the show plays.
bool tempo_detect_music_file(const char* path, TempoDetection& detection, std::string& error);
// The onsets of a music file (tempo_onsets.h), decoded as tempo_detect_music_file decodes it.
struct TempoOnset;
bool tempo_onsets_of_music_file(const char* path, std::vector<TempoOnset>& onsets, std::string& error);

