// libFuzzer target for the rate conversion alone: two rates (up to 192 kHz, at most 8 times apart)
// and a level from the first bytes. The filter must come out with a sane shape for any pair, its
// input frames must move forward with the output, the output must last as long as the input, and
// a constant input must come out as that constant (within one step of 16 bits): every row of the
// filter has unit gain. A filter depends on its rates alone, and making one takes far longer than
// the rest: the filters of the pairs met lately are kept, each checked once, as it is made.
#include "platform/music_resampler.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 10) return 0;
    std::uint32_t in_rate = 0;
    std::uint32_t out_rate = 0;
    std::int16_t level = 0;
    std::memcpy(&in_rate, data, 4);
    std::memcpy(&out_rate, data + 4, 4);
    std::memcpy(&level, data + 8, 2);
    in_rate = 1 + in_rate % 192000;
    out_rate = 1 + out_rate % 192000;
    if (in_rate > 8 * out_rate || out_rate > 8 * in_rate) return 0;
    // Up to 64 MiB of filters (an odd pair of rates makes one of a few MiB).
    static std::map<std::pair<std::uint32_t, std::uint32_t>, MusicResampler> made;
    static std::size_t made_weights = 0;
    auto kept = made.find({in_rate, out_rate});
    if (kept == made.end()) {
        MusicResampler resampler;
        if (!music_resampler_make(resampler, in_rate, out_rate)) std::abort();
        if (resampler.taps < 1 || resampler.taps > music_resampler_max_taps || resampler.lead < 0 ||
            resampler.lead >= resampler.taps || resampler.phases < 1 ||
            resampler.kernel.size() != static_cast<std::size_t>(resampler.phases) * static_cast<std::size_t>(resampler.taps))
            std::abort();
        if (made_weights + resampler.kernel.size() > (std::size_t{64} << 20) / sizeof(float)) {
            made.clear();
            made_weights = 0;
        }
        made_weights += resampler.kernel.size();
        kept = made.emplace(std::pair{in_rate, out_rate}, std::move(resampler)).first;
    }
    const MusicResampler& resampler = kept->second;
    const std::int64_t input_frames = 1 + static_cast<std::int64_t>(size) * 97;
    const std::int64_t output_frames = music_resampler_output_frames(resampler, input_frames);
    // As long as the input, to the output's frame: no more than one frame either way.
    if (output_frames * in_rate < (input_frames - 1) * static_cast<std::int64_t>(out_rate) ||
        (output_frames - 1) * in_rate > input_frames * static_cast<std::int64_t>(out_rate))
        std::abort();
    const float value = static_cast<float>(level) / 32768.0f;
    std::vector<float> constant(2 * static_cast<std::size_t>(resampler.taps), value);
    std::int64_t previous = music_resampler_first_input(resampler, 0);
    for (std::size_t i = 10; i < std::min<std::size_t>(size, 200); ++i) {
        const std::int64_t frame = static_cast<std::int64_t>(data[i]) * 1009 + static_cast<std::int64_t>(i);
        const std::int64_t first = music_resampler_first_input(resampler, frame);
        if (music_resampler_first_input(resampler, frame + 1) < first) std::abort();
        if (i == 10 && first < previous) std::abort();
        std::int16_t out[2];
        music_resampler_frame(resampler, frame, constant.data(), out);
        if (std::abs(out[0] - level) > 1 || out[0] != out[1]) std::abort();
        previous = first;
    }
    return 0;
}
