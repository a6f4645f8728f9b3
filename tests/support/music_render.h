// What the music tests read back from a music source: its frames rendered in device-sized blocks,
// as the audio callback renders them, and where a tone starts in them.
#pragma once

#include <cstdint>
#include <vector>

struct MusicSource;

struct RenderedMusic {
    std::vector<std::int16_t> samples;  // interleaved stereo, music frames only
    bool silent_after_end = true;       // every frame after the music's end was silence
    bool ended = false;                 // the source said it had ended
};

// Renders 1024-frame blocks until `max_frames` frames were asked for (well past the end of the
// music, for the silence after it).
RenderedMusic render_music(MusicSource& source, std::int64_t max_frames);

// The first frame whose left sample is louder than `threshold`, or -1.
int first_loud_frame(const std::vector<std::int16_t>& stereo, int threshold);
