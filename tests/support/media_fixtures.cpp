/*
 * Builds small media inputs for tests and reads results back. PNG, WAV and Ogg Vorbis are encoded
 * into byte vectors in memory, while MP3s start as generated samples, go through a temporary WAV
 * beside the target and are turned into MP3 by the external lame program. The PNG and Ogg encoders
 * report failure as an empty vector, and the functions that write files report it as false, so
 * callers must check before using the output. The remaining helpers parse a binary PPM, compare
 * click columns with beat columns and assemble a show folder from a few tracks and one picture.
 */
#include "tests/support/media_fixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>

#include <vorbis/vorbisenc.h>

#include <cstring>

#include "platform/png_encode.h"
#include "tests/support/test_files.h"
#include "timeline/track_catalogue.h"

namespace fs = std::filesystem;

// The samples must already be packed as the header describes, each row starting on a whole byte: 9
// grey pixels at 1 bit take 2 bytes per row. A failed encode gives an empty vector.
std::vector<std::uint8_t> encode_png(const PngFixture& fixture) {
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{fixture.width, fixture.height, fixture.bit_depth, fixture.color_type, 0, 0,
                   static_cast<std::uint8_t>(fixture.interlaced ? SPNG_INTERLACE_ADAM7 : SPNG_INTERLACE_NONE)};
    // The header goes in before the palette and the transparency, because their meaning depends on
    // its colour type.
    spng_set_ihdr(ctx, &ihdr);
    if (!fixture.palette.empty()) {
        spng_plte plte{};
        plte.n_entries = static_cast<std::uint32_t>(fixture.palette.size());
        for (std::size_t i = 0; i < fixture.palette.size(); ++i) plte.entries[i] = fixture.palette[i];
        spng_set_plte(ctx, &plte);
    }
    if (fixture.has_trns) {
        // spng_set_trns takes a pointer to non-const, so it gets a copy of the const fixture's
        // struct.
        spng_trns trns = fixture.trns;
        spng_set_trns(ctx, &trns);
    }
    std::vector<std::uint8_t> bytes;
    if (spng_encode_image(ctx, fixture.samples.data(), fixture.samples.size(), SPNG_FMT_PNG,
                          SPNG_ENCODE_FINALIZE) == 0) {
        std::size_t length = 0;
        int error = 0;
        auto* buffer = static_cast<std::uint8_t*>(spng_get_png_buffer(ctx, &length, &error));
        if (buffer) bytes.assign(buffer, buffer + length);
        // spng_get_png_buffer hands ownership of the buffer to the caller, so it is freed here
        // after the copy; freeing null does nothing.
        std::free(buffer);
    }
    spng_ctx_free(ctx);
    return bytes;
}

std::vector<std::uint8_t> encode_rgba_png(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba) {
    return png_encode(rgba.data(), static_cast<int>(width), static_cast<int>(height), 4);
}

// Samples are interleaved 16-bit values. Numbers are emitted byte by byte, lowest first, so the
// file comes out the same whatever the host's byte order.
bool write_wav(const fs::path& path, int rate_hz, int channels, const std::vector<std::int16_t>& samples) {
    std::vector<std::uint8_t> bytes;
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto put16 = [&](std::uint16_t v) {
        bytes.push_back(static_cast<std::uint8_t>(v));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(t[i]));
    };
    const auto data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
    tag("RIFF");
    // The RIFF size leaves out its own 8-byte header: 4 bytes for WAVE, 24 for the fmt chunk and 8
    // for the data header make 36. Ten stereo frames are 40 data bytes, so the field says 76 and
    // the file is 84 bytes long.
    put32(36 + data_bytes);
    tag("WAVE");
    tag("fmt ");
    put32(16);
    put16(1);  // PCM
    put16(static_cast<std::uint16_t>(channels));
    put32(static_cast<std::uint32_t>(rate_hz));
    put32(static_cast<std::uint32_t>(rate_hz * channels * 2));
    put16(static_cast<std::uint16_t>(channels * 2));
    put16(16);
    tag("data");
    put32(data_bytes);
    for (std::int16_t s : samples) put16(static_cast<std::uint16_t>(s));
    return write_bytes(path, bytes);
}

// Samples are doubles with full scale at 1.0, interleaved by channel. Header fields can be
// overridden by the fixture, so the result may deliberately disagree with its contents.
std::vector<std::uint8_t> encode_wav(const WavFixture& f) {
    std::vector<std::uint8_t> bytes;
    const auto put = [&](std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    const auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(t[i]));
    };
    const int sample_bytes = f.bits / 8;
    // An explicit tag in the fixture wins; zero means choose by sample type, 3 for floating point
    // and 1 for integer PCM.
    const std::uint16_t format = f.format_tag ? f.format_tag : f.floating ? 3 : 1;
    tag("RIFF");
    put(0, 4);  // filled in below
    tag("WAVE");
    tag("fmt ");
    // The extensible form adds a 2-byte size field and 22 bytes of extension to the basic 16,
    // which makes 40.
    put(f.extensible ? 40 : 16, 4);
    put(f.extensible ? 0xFFFE : format, 2);
    put(static_cast<std::uint64_t>(f.channels), 2);
    put(static_cast<std::uint64_t>(f.rate_hz), 4);
    put(static_cast<std::uint64_t>(f.rate_hz * f.channels * sample_bytes), 4);
    put(static_cast<std::uint64_t>(f.channels * sample_bytes), 2);
    put(static_cast<std::uint64_t>(f.bits), 2);
    if (f.extensible) {
        put(22, 2);                                    // the extension's size
        put(static_cast<std::uint64_t>(f.bits), 2);  // valid bits
        put(f.channels == 1 ? 0x4 : 0x3, 4);          // speakers: centre, or front left and right
        put(format, 2);                                // the sub-format GUID: the tag, then the fixed rest
        const std::uint8_t rest[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        bytes.insert(bytes.end(), rest, rest + 14);
    }
    if (f.extra_chunk) {
        tag("LIST");
        // The declared size is the odd 5, without the pad byte that RIFF puts after an odd chunk,
        // so a reader has to skip 6 bytes to reach the data chunk.
        put(5, 4);
        bytes.insert(bytes.end(), {'I', 'N', 'F', 'O', '!', 0});  // 5 bytes and the pad byte
    }
    tag("data");
    const std::size_t data_bytes = f.samples.size() * static_cast<std::size_t>(sample_bytes);
    // A size given by the fixture replaces the real one in the header only; the samples written
    // below stay the same.
    put(f.data_size_field.value_or(static_cast<std::uint32_t>(data_bytes)), 4);
    for (const double v : f.samples) {
        if (f.floating && f.bits == 32) {
            const float x = static_cast<float>(v);
            std::uint32_t word;
            std::memcpy(&word, &x, 4);
            put(word, 4);
        } else if (f.floating) {
            std::uint64_t word;
            std::memcpy(&word, &v, 8);
            put(word, 8);
        } else {
            const double full = std::ldexp(1.0, f.bits - 1);
            // Positive full scale has no integer code, so it is clamped: at 16 bits 1.0 becomes
            // 32767 while -1.0 becomes -32768.
            const auto code = static_cast<std::int64_t>(std::clamp(std::round(v * full), -full, full - 1));
            // 8-bit WAV is unsigned with silence at 128, so 0.5 gives 64 and is stored as 192.
            // Wider samples are two's complement, and put keeps just the low sample_bytes bytes.
            put(static_cast<std::uint64_t>(f.bits == 8 ? code + 128 : code), sample_bytes);
        }
    }
    // Taken from the bytes really written, so it stays true to the buffer even when the data size
    // field was overridden.
    const auto riff = static_cast<std::uint32_t>(bytes.size() - 8);
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<std::uint8_t>(riff >> (8 * i));
    return bytes;
}

// Takes interleaved samples and returns a complete stream. Leftover samples that don't fill a
// whole frame are dropped.
std::vector<std::uint8_t> encode_ogg_vorbis(int rate_hz, int channels, const std::vector<float>& samples, float quality) {
    std::vector<std::uint8_t> bytes;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate_hz, quality) != 0) {
        vorbis_info_clear(&info);
        return bytes;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);  // a fixed serial number: the same samples give the same bytes
    ogg_page page;
    ogg_packet packet;
    // The page points into memory owned by the stream, so it is copied out at once, before the
    // next call on the stream.
    const auto write_page = [&] { bytes.insert(bytes.end(), page.header, page.header + page.header_len);
                                  bytes.insert(bytes.end(), page.body, page.body + page.body_len); };
    ogg_packet header, header_comment, header_code;
    vorbis_analysis_headerout(&dsp, &comment, &header, &header_comment, &header_code);
    // Vorbis requires these three header packets in this order, and the flush after them makes the
    // audio begin on a fresh page.
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &header_comment);
    ogg_stream_packetin(&stream, &header_code);
    while (ogg_stream_flush(&stream, &page) != 0) write_page();
    const std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
    const std::size_t chunk = 1024;
    for (std::size_t at = 0;; at += chunk) {
        // The inner min keeps the unsigned subtraction from wrapping once at passes the end. For
        // 2205 frames the rounds take 1024, 1024, 157 and then 0.
        const std::size_t n = std::min(chunk, frames - std::min(at, frames));
        if (n == 0) {
            // The zero-length round still runs the loop below, which drains the blocks the encoder
            // was holding back and marks the last packet as the end of the stream.
            vorbis_analysis_wrote(&dsp, 0);  // the end of the stream
        } else {
            // The encoder wants one array per channel, so the interleaved input is split up here.
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            for (std::size_t i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c) buffer[c][i] = samples[(at + i) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
            vorbis_analysis_wrote(&dsp, static_cast<int>(n));
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) write_page();
            }
        }
        if (n == 0) break;
    }
    while (ogg_stream_flush(&stream, &page) != 0) write_page();
    // The block and the encoder state go before the info, because the state still refers to it.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return bytes;
}

// The options go into the command unquoted, so one string can carry several arguments. Success
// needs both a zero exit status and an existing output file.
bool lame_encode(const fs::path& wav, const fs::path& mp3, const std::string& options) {
    const std::string command = "lame --quiet " + options + " '" + wav.string() + "' '" + mp3.string() + "'";
    return std::system(command.c_str()) == 0 && fs::exists(mp3);
}

namespace {

// Writes the same 440 Hz sine to both channels. The amplitude is in 16-bit units, so it must not
// exceed 32767; 8000 is about a quarter of full scale.
bool encode_tone_mp3(const fs::path& mp3, double seconds, int rate, double amplitude) {
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<std::int16_t> samples;
    samples.reserve(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const auto sample =
            static_cast<std::int16_t>(std::lround(amplitude * std::sin(2.0 * std::numbers::pi * 440.0 * i / rate)));
        samples.insert(samples.end(), {sample, sample});
    }
    fs::path wav = mp3;
    // Appending keeps the whole name, so a.mp3 uses a.mp3.wav, and the file is removed whether or
    // not encoding worked.
    wav += ".wav";
    const bool encoded = write_wav(wav, rate, 2, samples) && lame_encode(wav, mp3);
    fs::remove(wav);
    return encoded;
}

}  // namespace

bool write_tone_mp3(const fs::path& mp3, double seconds, double amplitude) {
    return encode_tone_mp3(mp3, seconds, 44100, amplitude);
}

// Makes a real 0.2 s MP3, then overwrites the frame count in its tag so that the header claims a
// different length from the audio. False also means that no tag with a count was found.
bool write_lying_tag_mp3(const fs::path& mp3, std::uint32_t claimed_frames) {
    if (!encode_tone_mp3(mp3, 0.2, 48000, 8000.0)) return false;
    std::vector<std::uint8_t> bytes = read_bytes(mp3);
    // lame's tag sits in the first frame: "Info" (or "Xing"), 4 bytes of flags whose lowest bit
    // says a frame count follows, then the count, big-endian.
    for (std::size_t at = 0; at + 12 <= bytes.size() && at < 200; ++at) {
        const bool tag = std::equal(bytes.begin() + at, bytes.begin() + at + 4, "Info") ||
                         std::equal(bytes.begin() + at, bytes.begin() + at + 4, "Xing");
        // The flags are big-endian, so their lowest bit is in the fourth byte, at + 7, and the
        // count fills at + 8 to at + 11. The loop bound keeps all 12 bytes inside the file.
        if (!tag || (bytes[at + 7] & 1) == 0) continue;
        // Whichever name lame wrote, the result carries Xing, the name used for variable bit rate
        // files.
        std::copy_n("Xing", 4, bytes.begin() + at);
        for (int i = 0; i < 4; ++i) bytes[at + 8 + i] = static_cast<std::uint8_t>(claimed_frames >> (24 - 8 * i));
        return write_bytes(mp3, bytes);
    }
    return false;
}

fs::path show_music_path(const fs::path& folder) { return folder / music_file_path; }

bool write_click_mp3(const fs::path& mp3, double beat_seconds, int beats) {
    constexpr int rate = 44100;
    std::vector<std::int16_t> samples(static_cast<std::size_t>(std::ceil(beats * beat_seconds * rate)) * 2, 0);
    for (int beat = 0; beat < beats; ++beat) {
        // Each start is rounded from the beat number rather than summed, so errors don't build up.
        // With 0.5 s beats, beat 3 starts at frame 66150.
        const auto first = static_cast<std::size_t>(std::llround(beat * beat_seconds * rate));
        for (std::size_t i = 0; i < 130 && 2 * (first + i) + 1 < samples.size(); ++i) {
            // The sign flips every 4 frames, giving a square wave of about 5.5 kHz that lasts 130
            // frames, roughly 3 ms.
            const std::int16_t s = (i / 4) % 2 ? -20000 : 20000;
            samples[2 * (first + i)] = samples[2 * (first + i) + 1] = s;
        }
    }
    const fs::path wav = fs::path(mp3).replace_extension(".wav");
    const bool done = write_wav(wav, rate, 2, samples) && lame_encode(wav, mp3);
    fs::remove(wav);
    return done;
}

// Checks both directions, so missing and stray clicks are both listed, and an empty result means a
// match. With loud {10, 52}, grid {10, 50} and tolerance 1, column 50 lacks a click and column 52
// is off the beat.
std::vector<std::string> clicks_off_the_grid(const std::vector<int>& loud, const std::vector<int>& grid, int tolerance) {
    std::vector<std::string> faults;
    const auto near = [tolerance](const std::vector<int>& columns, int x) {
        return std::any_of(columns.begin(), columns.end(), [&](int c) { return std::abs(c - x) <= tolerance; });
    };
    for (const int x : grid)
        if (!near(loud, x)) faults.push_back("no click at the beat line in column " + std::to_string(x));
    for (const int x : loud)
        if (!near(grid, x)) faults.push_back("a click in column " + std::to_string(x) + ", off the beat");
    return faults;
}

Picture read_ppm(const fs::path& path) {
    Picture picture;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int max_value = 0;
    in >> magic >> picture.width >> picture.height >> max_value;
    // Exactly one whitespace byte separates the header from the pixels. Skipping more could
    // swallow pixel bytes that happen to look like whitespace.
    in.get();
    if (magic != "P6" || max_value != 255 || picture.width <= 0 || picture.height <= 0) return {};
    picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
    in.read(reinterpret_cast<char*>(picture.rgb.data()), static_cast<std::streamsize>(picture.rgb.size()));
    // A file that ends before all the pixels are read gives an empty picture, not a partly filled
    // one.
    return in ? picture : Picture{};
}

fs::path make_red_slide_show(const std::string& label) {
    const fs::path folder = make_show_folder(label);
    if (folder.empty()) return folder;
    // Each track below has a single held key at row 0, so its value stays constant for the whole
    // show.
    constexpr auto hold = static_cast<std::int32_t>(Interpolation::Hold);
    const Keyframe slide_scene[] = {{0, 3.0f, hold}};
    const Keyframe full_brightness[] = {{0, 1.0f, hold}};
    const Keyframe red_picture[] = {{0, 6.0f, hold}};
    std::vector<std::uint8_t> red(64 * 36 * 4);
    // The vector starts zeroed, so setting the first and fourth byte of each pixel gives opaque
    // red.
    for (std::size_t i = 0; i < red.size(); i += 4) red[i] = red[i + 3] = 255;
    if (!write_track(folder, "scene", slide_scene) || !write_track(folder, "track1", full_brightness) ||
        !write_track(folder, "track4", red_picture) ||
        !write_bytes(folder / "res" / "screen1.png", encode_rgba_png(64, 36, red))) {
        // A half-made folder is removed, so an empty path means nothing is left to clean up. On
        // success the folder stays and the caller has to remove it.
        fs::remove_all(folder);
        return {};
    }
    return folder;
}
