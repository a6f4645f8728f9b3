/*
 * Walks the chunks of a RIFF WAVE header to fill a WavFormat, then uses that format to turn stored
 * frames into stereo floats. The walk checks the format chunk as it meets it and ends at the data
 * chunk, so the format has to come first. Nothing is kept between calls: after need_more the walk
 * starts over from the front of a longer prefix. Conversion does not check the format again and
 * relies on one that a successful header read filled in.
 */
#include "platform/music_wav.h"

#include <cstring>

namespace {

constexpr std::uint16_t format_pcm = 1;
constexpr std::uint16_t format_float = 3;
constexpr std::uint16_t format_extensible = 0xFFFE;
constexpr long max_rate_hz = 768000;

std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
// Each byte is widened to unsigned before its shift, as a top byte of 0x80 or more would not fit a
// signed int.
std::uint32_t u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The "fmt " chunk's body: false when it names nothing the reader plays.
bool read_format_chunk(const std::uint8_t* body, std::uint32_t size, WavFormat& format) {
    if (size < 16) return false;
    std::uint16_t tag = u16(body);
    // An extensible body takes 40 bytes: 16 plain ones, two at 16 that count the extension, and
    // the 22 they must announce, with the GUID from byte 24.
    if (tag == format_extensible) {
        // The sub-format's GUID starts with the plain format tag it stands for.
        if (size < 40 || u16(body + 16) != 22) return false;
        tag = u16(body + 24);
    }
    const int channels = u16(body + 2);
    const std::uint32_t rate = u32(body + 4);
    const std::uint16_t block_align = u16(body + 12);
    const int bits = u16(body + 14);
    const bool integer_bits = bits == 8 || bits == 16 || bits == 24 || bits == 32;
    const bool float_bits = bits == 32 || bits == 64;
    if ((tag != format_pcm || !integer_bits) && (tag != format_float || !float_bits)) return false;
    if (channels < 1 || channels > 2 || rate == 0 || rate > max_rate_hz) return false;
    // Frames must be packed without padding: 24-bit stereo needs 2 * 24 / 8 = 6. This also keeps
    // frame_bytes above zero, which the frame count divides by.
    if (block_align != channels * bits / 8) return false;
    format.channels = channels;
    format.rate_hz = static_cast<long>(rate);
    format.bits = bits;
    format.floating = tag == format_float;
    format.frame_bytes = block_align;
    return true;
}

float sample_at(const WavFormat& format, const std::uint8_t* p) {
    if (format.floating) {
        if (format.bits == 32) {
            float v;
            // Copied rather than cast, since a sample may lie at an unaligned address.
            std::memcpy(&v, p, sizeof v);
            return v == v ? v : 0.0f;  // NaN is silence
        }
        double v;
        std::memcpy(&v, p, sizeof v);
        return v == v ? static_cast<float>(v) : 0.0f;
    }
    switch (format.bits) {
        // Unsigned, with silence at 128: 0 gives -1 and 255 gives 127/128.
        case 8: return static_cast<float>(p[0] - 128) / 128.0f;
        case 16: return static_cast<float>(static_cast<std::int16_t>(u16(p))) / 32768.0f;
        // The three bytes go to the top of the word so that their sign bit becomes its own;
        // dividing by 256 is then exact. FF FF FF becomes -256, then -1, and so -1/8388608.
        case 24: {
            const auto v = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 8 |
                                                     static_cast<std::uint32_t>(p[1]) << 16 |
                                                     static_cast<std::uint32_t>(p[2]) << 24);
            return static_cast<float>(v / 256) / 8388608.0f;
        }
        default: return static_cast<float>(static_cast<double>(static_cast<std::int32_t>(u32(p))) / 2147483648.0);
    }
}

}  // namespace

WavHeader wav_read_header(const std::uint8_t* bytes, std::size_t size, std::uint64_t file_size, WavFormat& format) {
    if (size < 12) return file_size < 12 ? WavHeader::refused : WavHeader::need_more;
    if (std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) return WavHeader::refused;
    format = WavFormat{};
    bool have_format = false;
    std::uint64_t at = 12;
    for (;;) {
        // The file's end is tested before the prefix's; otherwise a file without a data chunk
        // would ask for more for ever.
        if (at + 8 > file_size) return WavHeader::refused;  // no data chunk
        if (at + 8 > size) return WavHeader::need_more;
        const std::uint8_t* chunk = bytes + at;
        const std::uint32_t chunk_size = u32(chunk + 4);
        if (std::memcmp(chunk, "data", 4) == 0) {
            if (!have_format) return WavHeader::refused;
            format.data_offset = static_cast<std::size_t>(at + 8);
            const std::uint64_t in_file = file_size - (at + 8);
            const std::uint64_t data_bytes =
                chunk_size == 0 || chunk_size == 0xFFFFFFFFu ? in_file : static_cast<std::uint64_t>(chunk_size);
            // Whole frames only: 10 bytes at 4 a frame count as 2, and a chunk shorter than one
            // frame is refused.
            format.frames = data_bytes / format.frame_bytes;
            return format.frames > 0 ? WavHeader::read : WavHeader::refused;
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // Only this chunk's body must lie within the prefix; others are stepped over by their
            // size alone.
            if (at + 8 + chunk_size > file_size) return WavHeader::refused;
            if (at + 8 + chunk_size > size) return WavHeader::need_more;
            if (have_format || !read_format_chunk(chunk + 8, chunk_size, format)) return WavHeader::refused;
            have_format = true;
        }
        at += 8 + static_cast<std::uint64_t>(chunk_size) + (chunk_size & 1);  // chunks are padded to even sizes
    }
}

void wav_convert_frames(const WavFormat& format, const std::uint8_t* frames, std::size_t count, float* stereo) {
    const std::size_t sample_bytes = static_cast<std::size_t>(format.bits / 8);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* frame = frames + i * format.frame_bytes;
        const float left = sample_at(format, frame);
        stereo[2 * i] = left;
        // The right sample directly follows the left one in its frame.
        stereo[2 * i + 1] = format.channels == 2 ? sample_at(format, frame + sample_bytes) : left;
    }
}
