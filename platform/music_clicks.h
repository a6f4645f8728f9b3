// Metronome clicks mixed into rendered music: a list of clicks at music frames (the frame where
// each one starts, ascending), and the mix of those that sound in a stretch of frames into a
// buffer of 16-bit stereo. A click is a short decaying tone, higher on an accented beat; it starts
// at full height on its own frame, so it is heard (and found in a capture) exactly there.
//
// Pure functions over the caller's memory: the mix allocates nothing, takes no lock and reads the
// list only, so the audio callback runs it on a list the main thread owns and keeps alive
// (music_set_clicks, music.h).
#pragma once

#include <cstdint>
#include <span>

struct MusicClick {
    std::int64_t frame = 0;  // the music's frame where the click starts
    bool accent = false;     // the first beat of a bar
};

// How long a click sounds.
inline constexpr double music_click_seconds = 0.03;

// Adds the clicks that sound from first_frame on, for `frames` frames, to the interleaved stereo
// buffer, saturating at the sample's range.
void music_clicks_mix(std::span<const MusicClick> clicks, std::int64_t first_frame, std::int16_t* out,
                      std::int32_t frames, long rate_hz);
