// Music of more than two channels down-mixed to stereo by the standard coefficients (ITU-R BS.775,
// as ffmpeg and sox mix): each front channel to its side, the centre at -3 dB to both, the
// surround and back channels at -3 dB to their side (a centred back channel to both at -6 dB),
// the low-frequency channel left out; then scaled so that no sum can exceed full scale. Mono is
// played on both channels as it is.
//
// Threads: any; a mix is read-only once made. Nothing here allocates.
#pragma once

#include <cstdint>

constexpr int music_max_channels = 8;

// Where a channel is to be heard.
enum class MusicSpeaker {
    front_left, front_right, front_centre, low_frequency, back_left, back_right, back_centre,
    side_left, side_right, front_left_of_centre, front_right_of_centre, mono,
};

struct MusicDownmix {
    int channels = 0;
    float left[music_max_channels] = {};
    float right[music_max_channels] = {};
};

// The usual places of 1 to music_max_channels channels in the order WAV, AIFF and FLAC store them
// (front left, front right, centre, low frequency, back left, back right, side left, side right),
// or in Vorbis's order (the centre between the fronts, the low frequency last); false for another
// count.
enum class MusicChannelOrder { wav, vorbis };
bool music_default_speakers(int channels, MusicChannelOrder order, MusicSpeaker* speakers);

// false when `channels` is not 1 to music_max_channels.
bool music_downmix_make(MusicDownmix& mix, int channels, const MusicSpeaker* speakers);

// `frames` interleaved frames of mix.channels channels to interleaved stereo; `stereo` may be
// `input` (then it holds 2 * frames floats).
void music_downmix_frames(const MusicDownmix& mix, const float* input, long frames, float* stereo);
