/*
 * Folds multichannel audio down to stereo. A channel count and order give a speaker for each
 * channel, the speakers give each channel a left and a right gain, and those gains weight the
 * samples of every frame. The gains are kept in a MusicDownmix that the mixing only reads, so it
 * must be made successfully before frames go through it.
 */
#include "platform/music_downmix.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float minus_3_db = static_cast<float>(M_SQRT1_2);

}  // namespace

bool music_default_speakers(int channels, MusicChannelOrder order, MusicSpeaker* speakers) {
    using S = MusicSpeaker;
    static constexpr S wav[music_max_channels][music_max_channels] = {
        {S::mono},
        {S::front_left, S::front_right},
        {S::front_left, S::front_right, S::front_centre},
        {S::front_left, S::front_right, S::back_left, S::back_right},
        {S::front_left, S::front_right, S::front_centre, S::back_left, S::back_right},
        {S::front_left, S::front_right, S::front_centre, S::low_frequency, S::back_left, S::back_right},
        {S::front_left, S::front_right, S::front_centre, S::low_frequency, S::back_centre, S::side_left, S::side_right},
        {S::front_left, S::front_right, S::front_centre, S::low_frequency, S::back_left, S::back_right, S::side_left,
         S::side_right},
    };
    static constexpr S vorbis[music_max_channels][music_max_channels] = {
        {S::mono},
        {S::front_left, S::front_right},
        {S::front_left, S::front_centre, S::front_right},
        {S::front_left, S::front_right, S::back_left, S::back_right},
        {S::front_left, S::front_centre, S::front_right, S::back_left, S::back_right},
        {S::front_left, S::front_centre, S::front_right, S::back_left, S::back_right, S::low_frequency},
        {S::front_left, S::front_centre, S::front_right, S::side_left, S::side_right, S::back_centre, S::low_frequency},
        {S::front_left, S::front_centre, S::front_right, S::side_left, S::side_right, S::back_left, S::back_right,
         S::low_frequency},
    };
    if (channels < 1 || channels > music_max_channels) return false;
    // Row n - 1 holds the layout for n channels; an order other than wav takes the vorbis table.
    // Only the first n entries are copied, so the row's unused tail never reaches the caller.
    const auto& row = (order == MusicChannelOrder::wav ? wav : vorbis)[channels - 1];
    std::copy_n(row, channels, speakers);
    return true;
}

bool music_downmix_make(MusicDownmix& mix, int channels, const MusicSpeaker* speakers) {
    if (channels < 1 || channels > music_max_channels) return false;
    mix = MusicDownmix{};
    mix.channels = channels;
    for (int c = 0; c < channels; ++c) {
        float& l = mix.left[c];
        float& r = mix.right[c];
        switch (speakers[c]) {
            case MusicSpeaker::mono: l = r = channels == 1 ? 1.0f : minus_3_db; break;
            case MusicSpeaker::front_left: l = 1.0f; break;
            case MusicSpeaker::front_right: r = 1.0f; break;
            case MusicSpeaker::front_centre: l = r = minus_3_db; break;
            // Left out of the mix: both gains stay at the zero the reset gave them.
            case MusicSpeaker::low_frequency: break;
            case MusicSpeaker::back_left:
            case MusicSpeaker::side_left: l = minus_3_db; break;
            case MusicSpeaker::back_right:
            case MusicSpeaker::side_right: r = minus_3_db; break;
            case MusicSpeaker::back_centre: l = r = 0.5f; break;
            case MusicSpeaker::front_left_of_centre: l = 1.0f; break;
            case MusicSpeaker::front_right_of_centre: r = 1.0f; break;
        }
    }
    if (channels > 2) {
        float left_sum = 0.0f;
        float right_sum = 0.0f;
        for (int c = 0; c < channels; ++c) {
            left_sum += mix.left[c];
            right_sum += mix.right[c];
        }
        // One divisor for both sides keeps the balance, and full-scale input on every channel
        // cannot exceed full scale. For wav 5.1 each side sums to 1 + 0.707 + 0.707 = 2.414, so
        // the fronts end at 0.414 and the centre and backs at 0.293. The floor of 1.0 keeps a
        // layout with small sums from being amplified.
        const float most = std::max({left_sum, right_sum, 1.0f});
        for (int c = 0; c < channels; ++c) {
            mix.left[c] /= most;
            mix.right[c] /= most;
        }
    }
    return true;
}

void music_downmix_frames(const MusicDownmix& mix, const float* input, long frames, float* stereo) {
    const int n = mix.channels;
    if (n == 1) {  // from the end, so that in place no stereo frame overwrites a mono one still to come
        for (long i = frames - 1; i >= 0; --i) stereo[2 * i] = stereo[2 * i + 1] = input[i];
        return;
    }
    // Forward order works in place from two channels up: a frame is summed before its pair is
    // written, and that pair ends at 2i + 1, before the next frame's first sample at (i + 1) * n.
    for (long i = 0; i < frames; ++i) {
        const float* frame = input + i * n;
        float l = 0.0f;
        float r = 0.0f;
        for (int c = 0; c < n; ++c) {
            l += mix.left[c] * frame[c];
            r += mix.right[c] * frame[c];
        }
        stereo[2 * i] = l;
        stereo[2 * i + 1] = r;
    }
}
