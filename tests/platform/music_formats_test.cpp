// WAV and Ogg Vorbis music through the music source: what they decode to at the device's rate,
// their length, seeking, and files that break off, are damaged or are of a kind that does not play.
#include "platform/music_source.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/music_render.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr long device_rate = 44100;

// Opened with the whole file in memory: tests render far faster than music plays, and would
// otherwise meet a loader that is behind.
MusicSource* open_loaded(const std::string& path) {
    MusicSource* source = music_source_open(path.c_str(), device_rate);
    if (source) music_source_finish_loading(*source);
    return source;
}

RenderedMusic open_and_render(const std::string& path, std::int64_t max_frames) {
    MusicSource* source = open_loaded(path);
    if (!source) return {};
    RenderedMusic out = render_music(*source, max_frames);
    music_source_close(source);
    return out;
}

// A sweep from 200 Hz up, different on the two channels, as 16-bit values: no two places in it
// sound alike, so a frame rendered from the wrong place shows.
std::vector<std::int16_t> sweep(int rate_hz, int frames, int channels) {
    std::vector<std::int16_t> samples;
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate_hz;
        const double v = 12000.0 * std::sin(2 * M_PI * (200.0 * t + 300.0 * t * t));
        samples.push_back(static_cast<std::int16_t>(std::lround(v)));
        if (channels == 2) samples.push_back(static_cast<std::int16_t>(std::lround(-v / 3)));
    }
    return samples;
}

std::vector<double> as_unit(const std::vector<std::int16_t>& samples) {
    std::vector<double> out;
    for (std::int16_t s : samples) out.push_back(s / 32768.0);
    return out;
}

std::vector<float> tone(int rate_hz, int channels, double seconds, double hz, double amplitude, double silent_seconds = 0) {
    std::vector<float> out;
    const int silent = static_cast<int>(std::lround(silent_seconds * rate_hz));
    const int frames = silent + static_cast<int>(std::lround(seconds * rate_hz));
    for (int i = 0; i < frames; ++i) {
        const double v = i < silent ? 0.0 : amplitude * std::sin(2 * M_PI * hz * (i - silent) / rate_hz);
        for (int c = 0; c < channels; ++c) out.push_back(static_cast<float>(v));
    }
    return out;
}

std::string write_file(const TempDir& dir, const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = dir / name;
    return write_bytes(path, bytes) ? path : std::string();
}

// The tone's frequency from the left channel's rising zero crossings, over whole periods.
double measured_hz(const std::vector<std::int16_t>& stereo, std::size_t from_frame, long rate_hz) {
    std::vector<double> crossings;
    for (std::size_t i = from_frame + 1; i < stereo.size() / 2; ++i) {
        const double a = stereo[2 * (i - 1)];
        const double b = stereo[2 * i];
        if (a < 0 && b >= 0) crossings.push_back(static_cast<double>(i - 1) + a / (a - b));
    }
    if (crossings.size() < 3) return 0;
    return (crossings.size() - 1) * static_cast<double>(rate_hz) / (crossings.back() - crossings.front());
}

double left_rms(const std::vector<std::int16_t>& stereo, std::size_t from_frame, std::size_t to_frame) {
    double sum = 0;
    for (std::size_t i = from_frame; i < to_frame; ++i) sum += static_cast<double>(stereo[2 * i]) * stereo[2 * i];
    return std::sqrt(sum / static_cast<double>(to_frame - from_frame));
}

}  // namespace

// A PCM WAV at the device's rate plays its very samples, whatever the layout it stores them in;
// mono plays on both channels. The samples are 16-bit values (8-bit ones for the 8-bit file), so
// every wider layout holds them exactly.
TEST(MusicFormats, PcmWavAtTheDeviceRatePlaysItsSamplesExactly) {
    struct Case {
        const char* what;
        WavFixture fixture;
    };
    const int frames = 30000;
    WavFixture stereo16;
    stereo16.samples = as_unit(sweep(44100, frames, 2));
    const auto with = [&](auto change) {
        WavFixture f = stereo16;
        change(f);
        return f;
    };
    std::vector<std::int16_t> eight_bit_values = sweep(44100, frames, 2);
    for (std::int16_t& s : eight_bit_values) s = static_cast<std::int16_t>(s / 256 * 256);
    const Case cases[] = {
        {"16-bit stereo", stereo16},
        {"16-bit mono", with([&](WavFixture& f) { f.channels = 1; f.samples = as_unit(sweep(44100, frames, 1)); })},
        {"8-bit", with([&](WavFixture& f) { f.bits = 8; f.samples = as_unit(eight_bit_values); })},
        {"24-bit", with([](WavFixture& f) { f.bits = 24; })},
        {"32-bit integer", with([](WavFixture& f) { f.bits = 32; })},
        {"32-bit float", with([](WavFixture& f) { f.bits = 32; f.floating = true; })},
        {"64-bit float", with([](WavFixture& f) { f.bits = 64; f.floating = true; })},
        {"24-bit extensible", with([](WavFixture& f) { f.bits = 24; f.extensible = true; })},
        {"float extensible, mono", with([&](WavFixture& f) {
             f.bits = 32; f.floating = true; f.extensible = true; f.channels = 1;
             f.samples = as_unit(sweep(44100, frames, 1));
         })},
        {"an odd-sized chunk before the data", with([](WavFixture& f) { f.extra_chunk = true; })},
        {"data size left as 0xFFFFFFFF by a recorder", with([](WavFixture& f) { f.data_size_field = 0xFFFFFFFFu; })},
        {"data size left as 0", with([](WavFixture& f) { f.data_size_field = 0; })},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = write_file(dir, "music.mp3", encode_wav(c.fixture));
        MusicSource* source = open_loaded(path);
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(music_source_length_frames(*source), frames);
        const RenderedMusic rendered = render_music(*source, frames + 4096);
        EXPECT_FALSE(music_source_failed(*source));
        music_source_close(source);
        EXPECT_TRUE(rendered.ended);
        EXPECT_TRUE(rendered.silent_after_end);
        std::vector<std::int16_t> expected;
        for (std::size_t i = 0; i < c.fixture.samples.size(); ++i) {
            const auto v = static_cast<std::int16_t>(std::lround(c.fixture.samples[i] * 32768.0));
            expected.push_back(v);
            if (c.fixture.channels == 1) expected.push_back(v);
        }
        ASSERT_EQ(rendered.samples.size(), expected.size());
        EXPECT_TRUE(rendered.samples == expected);
    }
}

// Music at another rate, WAV or Ogg Vorbis, lasts as long at the device's rate, keeps its pitch
// and its loudness, starts where it starts (the silence before the tone is as long), and an Ogg
// Vorbis decodes gapless: exactly as many frames as were encoded.
TEST(MusicFormats, MusicAtAnyRateKeepsItsLengthPitchAndOnset) {
    struct Case {
        const char* what;
        bool ogg;
        int rate_hz;
        int channels;
    };
    const Case cases[] = {
        {"WAV 48 kHz stereo", false, 48000, 2},   {"WAV 22.05 kHz mono", false, 22050, 1},
        {"WAV 96 kHz stereo", false, 96000, 2},   {"WAV 8 kHz mono", false, 8000, 1},
        {"Ogg Vorbis 44.1 kHz stereo", true, 44100, 2}, {"Ogg Vorbis 48 kHz mono", true, 48000, 1},
        {"Ogg Vorbis 32 kHz stereo", true, 32000, 2},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Half a second of silence, then 1.5 s of a 440 Hz tone at half of full scale.
        const std::vector<float> samples = tone(c.rate_hz, c.channels, 1.5, 440.0, 0.5, 0.5);
        std::vector<std::uint8_t> bytes;
        if (c.ogg) {
            bytes = encode_ogg_vorbis(c.rate_hz, c.channels, samples);
        } else {
            WavFixture f;
            f.rate_hz = c.rate_hz;
            f.channels = c.channels;
            f.bits = 32;
            f.floating = true;
            f.samples.assign(samples.begin(), samples.end());
            bytes = encode_wav(f);
        }
        ASSERT_FALSE(bytes.empty());
        const std::string path = write_file(dir, "music.mp3", bytes);
        const std::int64_t file_frames = static_cast<std::int64_t>(samples.size()) / c.channels;
        const std::int64_t expected = (file_frames * device_rate + c.rate_hz - 1) / c.rate_hz;
        MusicSource* source = open_loaded(path);
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(music_source_length_frames(*source), expected);
        const RenderedMusic rendered = render_music(*source, expected + 8192);
        music_source_close(source);
        EXPECT_TRUE(rendered.ended);
        EXPECT_TRUE(rendered.silent_after_end);
        ASSERT_EQ(static_cast<std::int64_t>(rendered.samples.size() / 2), expected);
        EXPECT_NEAR(first_loud_frame(rendered.samples, 3000), device_rate / 2, 40);
        const auto tone_from = static_cast<std::size_t>(device_rate * 6 / 10);
        const auto tone_to = static_cast<std::size_t>(device_rate * 19 / 10);
        EXPECT_NEAR(measured_hz(rendered.samples, tone_from, device_rate), 440.0, 0.5);
        EXPECT_NEAR(left_rms(rendered.samples, tone_from, tone_to), 0.5 * 32768 / std::sqrt(2.0), 0.5 * 32768 * 0.03);
        for (std::size_t i = 0; i < rendered.samples.size() && c.channels == 1; i += 2) {
            if (rendered.samples[i] != rendered.samples[i + 1]) {
                ADD_FAILURE() << "left and right differ at frame " << i / 2;
                break;
            }
        }
    }
}

// After a seek, what is rendered is exactly what a straight decode gives from that frame on, for
// WAV and Ogg Vorbis at the device's rate and at another, backwards and forwards, after the end
// and back. The long Ogg is more than opening loads: it tells its length from the start, and its
// straight decode, opened on the first part, is the very decode a seek to 0 gives. (The
// peer-decoder test seeks in every other format.)
TEST(MusicFormats, SeekRendersWhatAStraightDecodeGivesAtThatFrame) {
    struct Case {
        const char* what;
        bool ogg;
        int rate_hz;
        double seconds;
    };
    const Case cases[] = {
        {"WAV 44.1 kHz", false, 44100, 6},
        {"WAV 48 kHz", false, 48000, 6},
        {"Ogg Vorbis 44.1 kHz", true, 44100, 6},
        {"Ogg Vorbis 48 kHz, longer than what opening loads", true, 48000, 40},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::int16_t> values = sweep(c.rate_hz, static_cast<int>(c.seconds * c.rate_hz), 2);
        std::vector<std::uint8_t> bytes;
        if (c.ogg) {
            std::vector<float> samples;
            for (std::int16_t v : values) samples.push_back(static_cast<float>(v / 32768.0));
            bytes = encode_ogg_vorbis(c.rate_hz, 2, samples, 1.0f);
        } else {
            WavFixture f;
            f.rate_hz = c.rate_hz;
            f.samples = as_unit(values);
            bytes = encode_wav(f);
        }
        const std::string path = write_file(dir, "music.ogg", bytes);
        const auto input_frames = static_cast<std::int64_t>(values.size() / 2);
        const std::int64_t frames = (input_frames * device_rate + c.rate_hz - 1) / c.rate_hz;
        if (c.seconds > 20) {
            ASSERT_GT(bytes.size(), std::size_t{300} << 10);
        }
        const RenderedMusic straight = open_and_render(path, frames + 4096);
        ASSERT_EQ(static_cast<std::int64_t>(straight.samples.size() / 2), frames);
        MusicSource* source = music_source_open(path.c_str(), device_rate);
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(music_source_length_frames(*source), frames) << "told while the rest still loads";
        std::vector<std::int16_t> block(4096 * 2);
        music_source_render(*source, block.data(), 1024);
        const std::int64_t targets[] = {frames / 2 + 17, 1, 0, 4095, frames / 3, 20000, frames - 4096};
        for (const std::int64_t target : targets) {
            SCOPED_TRACE(target);
            ASSERT_TRUE(music_source_seek(*source, target));
            ASSERT_EQ(music_source_render(*source, block.data(), 4096), 4096);
            EXPECT_TRUE(std::equal(block.begin(), block.end(), straight.samples.begin() + target * 2));
        }
        EXPECT_EQ(music_source_length_frames(*source), frames);
        EXPECT_TRUE(music_source_seek(*source, frames));
        EXPECT_TRUE(music_source_ended(*source));
        EXPECT_EQ(music_source_render(*source, block.data(), 1024), 0);
        ASSERT_TRUE(music_source_seek(*source, 5000));
        EXPECT_FALSE(music_source_ended(*source));
        ASSERT_EQ(music_source_render(*source, block.data(), 4096), 4096);
        EXPECT_TRUE(std::equal(block.begin(), block.end(), straight.samples.begin() + 5000 * 2));
        music_source_close(source);
    }
}

// A WAV whose data breaks off plays what it holds and counts as failed; a cut Ogg Vorbis plays
// what it holds and a damaged one what decodes (the damaged pages are skipped), and both end,
// without crashing or spinning.
TEST(MusicFormats, BrokenWavAndOggPlayWhatTheyHoldThenSilence) {
    TempDir dir;
    WavFixture wav;
    wav.samples = as_unit(sweep(44100, 44100, 2));
    std::vector<std::uint8_t> cut_wav = encode_wav(wav);
    cut_wav.resize(44 + 4 * 20000 + 3);  // 20000 whole frames and part of one
    // 4 s of a sweep, in many pages; cut, or damaged over 2000 bytes, 60% of the way in.
    std::vector<float> sweep_samples;
    for (std::int16_t v : sweep(44100, 4 * 44100, 2)) sweep_samples.push_back(static_cast<float>(v / 32768.0));
    const std::vector<std::uint8_t> ogg = encode_ogg_vorbis(44100, 2, sweep_samples, 0.8f);
    ASSERT_GT(ogg.size(), 16000u);  // several pages of about 4 KB
    const std::size_t damage_at = ogg.size() * 6 / 10;
    const std::vector<std::uint8_t> cut_ogg(ogg.begin(), ogg.begin() + static_cast<std::ptrdiff_t>(damage_at));
    std::vector<std::uint8_t> damaged_ogg = ogg;
    for (std::size_t i = damage_at; i < damage_at + 2000; ++i) damaged_ogg[i] = static_cast<std::uint8_t>(i * 7);

    MusicSource* source = open_loaded(write_file(dir, "cut.wav", cut_wav));
    ASSERT_NE(source, nullptr);
    RenderedMusic rendered = render_music(*source, 3 * 44100);
    EXPECT_EQ(rendered.samples.size(), 20000u * 2);
    EXPECT_TRUE(std::equal(rendered.samples.begin(), rendered.samples.end(), sweep(44100, 20000, 2).begin()));
    EXPECT_TRUE(rendered.ended && rendered.silent_after_end);
    EXPECT_TRUE(music_source_failed(*source));
    music_source_close(source);

    for (const auto& [name, bytes] : {std::pair{"cut.ogg", cut_ogg}, std::pair{"damaged.ogg", damaged_ogg}}) {
        SCOPED_TRACE(name);
        source = open_loaded(write_file(dir, name, bytes));
        ASSERT_NE(source, nullptr);
        rendered = render_music(*source, 6 * 44100);
        EXPECT_GT(rendered.samples.size() / 2, 44100u) << "what comes before the break plays";
        EXPECT_LT(rendered.samples.size() / 2, 4u * 44100) << "a cut file is shorter";
        EXPECT_TRUE(rendered.ended && rendered.silent_after_end);
        music_source_close(source);
    }
}

// An Ogg Vorbis whose header pages the opening page of an Ogg Opus stream follows, as in a chain
// whose next link is of another codec, with no audio in between: it opens (as a stream, when the
// seekable open fails), plays nothing and ends. libvorbisfile's failed seekable open leaves a
// list of the first link's serial numbers behind, which the leak checker's list names
// (tests/sanitizers/lsan.supp): the sanitizer tree's run of this test fails without that entry.
TEST(MusicFormats, OggVorbisHeadersBeforeAnotherStreamAreRefused) {
    const std::vector<std::uint8_t> ogg = encode_ogg_vorbis(44100, 1, tone(44100, 1, 0.5, 440, 0.5));
    // The pages at the start that hold no audio (their granule position is 0): the headers.
    std::size_t headers_end = 0;
    while (headers_end + 27 <= ogg.size() && ogg[headers_end + 6] == 0 &&
           std::all_of(ogg.begin() + static_cast<std::ptrdiff_t>(headers_end) + 6,
                       ogg.begin() + static_cast<std::ptrdiff_t>(headers_end) + 14, [](std::uint8_t b) { return b == 0; })) {
        const std::size_t segments = ogg[headers_end + 26];
        std::size_t body = 0;
        for (std::size_t i = 0; i < segments; ++i) body += ogg[headers_end + 27 + i];
        headers_end += 27 + segments + body;
    }
    ASSERT_GT(headers_end, 58u) << "the identification page and the page or pages after it";
    ASSERT_LT(headers_end, ogg.size());
    std::vector<std::uint8_t> bytes(ogg.begin(), ogg.begin() + static_cast<std::ptrdiff_t>(headers_end));
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x7e57);
    unsigned char opus_head[19] = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 2, 0x38, 1, 0x80, 0xbb, 0, 0, 0, 0, 0};
    ogg_packet packet{opus_head, sizeof opus_head, 1, 0, 0, 0};
    ogg_stream_packetin(&stream, &packet);
    ogg_page page;
    ASSERT_NE(ogg_stream_flush(&stream, &page), 0);
    bytes.insert(bytes.end(), page.header, page.header + page.header_len);
    bytes.insert(bytes.end(), page.body, page.body + page.body_len);
    ogg_stream_clear(&stream);

    TempDir dir;
    MusicSource* source = open_loaded(write_file(dir, "chained.ogg", bytes));
    ASSERT_NE(source, nullptr);
    const RenderedMusic rendered = render_music(*source, 44100);
    EXPECT_EQ(rendered.samples.size(), 0u);
    EXPECT_TRUE(rendered.ended && rendered.silent_after_end);
    music_source_close(source);
}

// What does not play is refused whole, with what it is: a codec libsndfile does not read, more
// channels than are mixed, headers without samples, damaged FLAC, AIFF and Ogg Opus headers, and
// bytes that only begin like a WAV or an Ogg.
TEST(MusicFormats, OtherKindsAndBrokenHeadersAreRefused) {
    using namespace std::literals;
    const auto bytes = [](std::string_view text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
    const auto wav_with = [](auto change) {
        WavFixture f;
        f.samples.assign(2000, 0.25);
        change(f);
        return encode_wav(f);
    };
    // An Ogg page holding an Opus stream's first packet, as an Ogg Opus file begins.
    std::vector<std::uint8_t> opus = bytes("OggS\0\x02\0\0\0\0\0\0\0\0\x01\0\0\0\0\0\0\0\0\0\0\0\x01\x13OpusHead\x01\x02"sv);
    opus.resize(4000, 0);
    std::vector<std::uint8_t> speex = opus;
    std::memcpy(speex.data() + 28, "Speex   ", 8);
    std::vector<std::uint8_t> flac = bytes("fLaC\0\0\0\x22"sv);
    flac.resize(4000, 0x11);
    std::vector<std::uint8_t> aiff = bytes("FORM\0\0\x0f\x9a" "AIFFCOMM\0\0\0\x12\0\x02"sv);
    aiff.resize(4000, 0x22);
    std::vector<std::uint8_t> header_only = encode_wav(WavFixture{});
    const std::vector<std::uint8_t> ogg = encode_ogg_vorbis(44100, 1, tone(44100, 1, 0.5, 440, 0.5));
    const std::vector<std::uint8_t> ogg_head(ogg.begin(), ogg.begin() + 40);
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* refusal;  // how the reason begins
    } cases[] = {
        {"an AAC WAV", wav_with([](WavFixture& f) { f.format_tag = 0xFF; f.bits = 16; }),
         "a WAV of AAC, 2 channels, 44100 Hz: libsndfile cannot decode it"},
        {"an ADPCM WAV without its coefficients", wav_with([](WavFixture& f) { f.format_tag = 2; f.bits = 16; }),
         "a WAV of Microsoft ADPCM, 2 channels, 44100 Hz: libsndfile cannot decode it"},
        {"a nine-channel WAV", wav_with([](WavFixture& f) { f.channels = 9; f.samples.assign(9 * 100, 0.25); }),
         "WAV (Microsoft), Signed 16 bit PCM, 9 channels, 44100 Hz: the show mixes 1 to 8 channels"},
        {"WAV without samples", header_only, "WAV (Microsoft), Signed 16 bit PCM: holds no samples"},
        {"WAV header cut in its format chunk", std::vector<std::uint8_t>(header_only.begin(), header_only.begin() + 30),
         "a WAV whose format chunk is missing or damaged"},
        {"RIFF WAVE and nothing else", bytes("RIFF\x04\0\0\0WAVE"sv), "a WAV whose format chunk is missing or damaged"},
        {"a damaged Ogg Opus", opus, "an Ogg Opus file: libsndfile cannot decode it"},
        {"Ogg Speex", speex, "an Ogg file of a codec other than Vorbis or Opus"},
        {"Ogg Vorbis cut after its first page's header", ogg_head, "does not decode as Ogg Vorbis"},
        {"a damaged FLAC", flac, "a FLAC file: libsndfile cannot decode it"},
        {"a damaged AIFF", aiff, "an AIFF"},
        {"a file over 512 MiB", {}, "600 MiB: music is held in memory whole, up to 512 MiB"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = write_file(dir, "music.mp3", c.bytes);
        if (c.bytes.empty()) std::filesystem::resize_file(path, std::uintmax_t{600} << 20);  // sparse: no disk taken
        std::string refusal;
        EXPECT_EQ(music_source_open(path.c_str(), device_rate, &refusal), nullptr);
        EXPECT_EQ(refusal.rfind(c.refusal, 0), 0u) << refusal;
    }
}
