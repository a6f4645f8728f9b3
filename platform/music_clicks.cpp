#include "platform/music_clicks.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// A woodblock-like tick: 1760 Hz on the bar, 1320 Hz on the other beats, falling by e every 6 ms.
// About a third of full scale, so that it sits over loud music without burying it.
float click_sample(bool accent, double seconds) {
    const double pitch = accent ? 1760.0 : 1320.0;
    const double height = accent ? 12000.0 : 8000.0;
    return static_cast<float>(height * std::exp(-seconds / 0.006) * std::cos(2 * std::numbers::pi * pitch * seconds));
}

}  // namespace

void music_clicks_mix(std::span<const MusicClick> clicks, std::int64_t first_frame, std::int16_t* out,
                      std::int32_t frames, long rate_hz) {
    if (clicks.empty() || frames <= 0 || rate_hz <= 0) return;
    const auto length = static_cast<std::int64_t>(music_click_seconds * static_cast<double>(rate_hz));
    const std::int64_t end_frame = first_frame + frames;
    // The first click still sounding at first_frame.
    auto click = std::lower_bound(clicks.begin(), clicks.end(), first_frame - length + 1,
                                  [](const MusicClick& c, std::int64_t frame) { return c.frame < frame; });
    for (; click != clicks.end() && click->frame < end_frame; ++click) {
        const std::int64_t from = std::max(click->frame, first_frame);
        const std::int64_t to = std::min(click->frame + length, end_frame);
        for (std::int64_t frame = from; frame < to; ++frame) {
            const float add = click_sample(click->accent, static_cast<double>(frame - click->frame) / rate_hz);
            std::int16_t* at = out + 2 * (frame - first_frame);
            for (int channel = 0; channel < 2; ++channel)
                at[channel] = static_cast<std::int16_t>(std::clamp(at[channel] + add, -32768.0f, 32767.0f));
        }
    }
}
