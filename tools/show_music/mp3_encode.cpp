/*
 * Feeds 16-bit stereo to libmp3lame in chunks, collects the bytes in memory, and finally
 * overwrites the start of the stream with the finished tag frame. The order is fixed by the
 * library: settings, lame_init_params, encoding, flush, then the tag. Each failure sets error and
 * returns nothing, dropping the bytes gathered so far.
 */
#include "tools/show_music/mp3_encode.h"

#include <lame/lame.h>

#include <algorithm>
#include <memory>

namespace {

// Lets the unique_ptr free the encoder on the early error returns as well.
struct LameCloser {
    void operator()(lame_global_flags* flags) const { lame_close(flags); }
};

}  // namespace

std::optional<std::vector<std::uint8_t>> mp3_encode_stereo(std::span<const std::int16_t> interleaved,
                                                          int rate_hz, int kbps, std::string& error) {
    std::unique_ptr<lame_global_flags, LameCloser> lame(lame_init());
    if (!lame) {
        error = "lame_init failed";
        return std::nullopt;
    }
    lame_global_flags* gf = lame.get();
    lame_set_in_samplerate(gf, rate_hz);
    // Set explicitly, since lame otherwise chooses an output rate itself and may resample.
    lame_set_out_samplerate(gf, rate_hz);
    lame_set_num_channels(gf, 2);
    lame_set_mode(gf, JOINT_STEREO);
    lame_set_VBR(gf, vbr_off);
    lame_set_brate(gf, kbps);
    lame_set_quality(gf, 5);
    // The tag frame carries the encoder delay and padding that gapless decoding removes.
    lame_set_bWriteVbrTag(gf, 1);
    // An ID3 tag at the front would push the tag frame away from byte 0, where the copy at the end
    // expects it.
    lame_set_write_id3tag_automatic(gf, 0);
    if (lame_init_params(gf) < 0) {
        error = "lame_init_params refused the settings";
        return std::nullopt;
    }

    std::vector<std::uint8_t> out;
    constexpr int chunk_frames = 8192;
    // Worst case from lame.h: 1.25 * samples + 7200.
    std::vector<unsigned char> buffer(chunk_frames * 5 / 4 + 7200);
    const std::size_t frames = interleaved.size() / 2;
    // The last chunk takes what remains: 20000 frames go in as 8192, 8192 and 3616. An odd
    // trailing sample is left out.
    for (std::size_t first = 0; first < frames; first += chunk_frames) {
        const int count = static_cast<int>(std::min<std::size_t>(chunk_frames, frames - first));
        // lame's interleaved API takes a non-const pointer but does not write through it.
        auto* samples = const_cast<short*>(reinterpret_cast<const short*>(interleaved.data() + first * 2));
        const int written = lame_encode_buffer_interleaved(gf, samples, count, buffer.data(),
                                                           static_cast<int>(buffer.size()));
        // Zero is a normal answer, as lame holds samples back until it can complete a frame.
        if (written < 0) {
            error = "lame_encode_buffer_interleaved failed with " + std::to_string(written);
            return std::nullopt;
        }
        out.insert(out.end(), buffer.begin(), buffer.begin() + written);
    }
    // Brings out the samples lame still holds; the tag is complete after this.
    const int flushed = lame_encode_flush(gf, buffer.data(), static_cast<int>(buffer.size()));
    if (flushed < 0) {
        error = "lame_encode_flush failed";
        return std::nullopt;
    }
    out.insert(out.end(), buffer.begin(), buffer.begin() + flushed);

    // The stream began with a placeholder frame of the tag's size; the finished tag replaces it.
    std::vector<unsigned char> tag(2880);
    const std::size_t tag_size = lame_get_lametag_frame(gf, tag.data(), tag.size());
    // A size larger than the buffer is lame's way of saying that the tag did not fit.
    if (tag_size == 0 || tag_size > tag.size() || tag_size > out.size()) {
        error = "lame gave no tag frame";
        return std::nullopt;
    }
    std::copy(tag.begin(), tag.begin() + static_cast<std::ptrdiff_t>(tag_size), out.begin());
    return out;
}
