#include "platform/music.h"
#include "platform/music_source.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/music_render.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string_view>
#include <cstdlib>
#include <thread>

namespace {

// Silence, then a loud 1 kHz tone: where the tone starts in the decoded audio shows whether the
// encoder's delay was removed.
struct ToneFixture {
    int rate_hz = 44100;
    int channels = 2;
    int silent_frames = 22050;
    int tone_frames = 44100;
    int total_frames() const { return silent_frames + tone_frames; }
};

std::vector<std::int16_t> tone_samples(const ToneFixture& f) {
    std::vector<std::int16_t> samples;
    for (int i = 0; i < f.total_frames(); ++i) {
        const double v = i < f.silent_frames ? 0.0 : 20000.0 * std::sin(2 * M_PI * 1000.0 * (i - f.silent_frames) / f.rate_hz);
        for (int c = 0; c < f.channels; ++c) samples.push_back(static_cast<std::int16_t>(std::lround(v)));
    }
    return samples;
}

std::string make_mp3(const TempDir& dir, const std::string& name, const ToneFixture& f, const std::string& options) {
    const std::string wav = dir / (name + ".wav");
    const std::string mp3 = dir / (name + ".mp3");
    write_wav(wav, f.rate_hz, f.channels, tone_samples(f));
    return lame_encode(wav, mp3, options) ? mp3 : std::string();
}

}  // namespace

// Frame 0 of what is rendered is the first sample of the music: a gapless decode keeps the
// length exact and the tone's onset in place (without it the onset moves by over 1000 frames).
// Other rates and mono are converted to the device's 44.1 kHz stereo.
TEST(MusicSource, DecodesGaplessAtTheDeviceRate) {
    struct Case {
        const char* what;
        ToneFixture fixture;
        std::string lame_options;
        int expected_frames;   // at 44.1 kHz
        int frame_tolerance;   // resampling may round the length
        int expected_onset;
    };
    const std::vector<Case> cases = {
        {"44.1 kHz stereo", {44100, 2, 22050, 44100}, "-b 128", 66150, 0, 22050},
        {"44.1 kHz, music shorter than one device block", {44100, 2, 300, 400}, "-b 128", 700, 0, 300},
        {"48 kHz mono, resampled and doubled", {48000, 1, 24000, 48000}, "-b 64 -m m", 66150, 4, 22050},
        {"20 s, longer than what opening loads", {44100, 2, 22050, 20 * 44100}, "-b 128", 22050 + 20 * 44100, 0,
         22050},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string mp3 = make_mp3(dir, "tone", c.fixture, c.lame_options);
        ASSERT_FALSE(mp3.empty()) << "lame failed";
        MusicSource* source = music_source_open(mp3.c_str(), 44100);
        ASSERT_NE(source, nullptr);
        const RenderedMusic decoded = render_music(*source, c.expected_frames + 44100);
        music_source_close(source);
        EXPECT_TRUE(decoded.ended);
        EXPECT_TRUE(decoded.silent_after_end);
        const int frames = static_cast<int>(decoded.samples.size() / 2);
        EXPECT_NEAR(frames, c.expected_frames, c.frame_tolerance);
        EXPECT_NEAR(first_loud_frame(decoded.samples, 10000), c.expected_onset, 64);
        for (std::size_t i = 0; i < decoded.samples.size(); i += 2) {
            if (decoded.samples[i] != decoded.samples[i + 1]) {
                ADD_FAILURE() << "left and right differ at frame " << i / 2;
                break;
            }
        }
    }
}

// A file that breaks off plays what it has, then silence, and rendering goes on without harm.
TEST(MusicSource, BrokenOffFilePlaysWhatItHasThenSilence) {
    TempDir dir;
    const std::string mp3 = make_mp3(dir, "tone", {}, "-b 128");
    ASSERT_FALSE(mp3.empty());
    std::vector<std::uint8_t> bytes = read_bytes(mp3);
    bytes.resize(bytes.size() / 2);
    const std::string half = dir / "half.mp3";
    write_bytes(half, bytes);
    MusicSource* source = music_source_open(half.c_str(), 44100);
    ASSERT_NE(source, nullptr);
    const RenderedMusic decoded = render_music(*source, 3 * 44100);
    music_source_close(source);
    const int frames = static_cast<int>(decoded.samples.size() / 2);
    EXPECT_GT(frames, 66150 * 4 / 10);
    EXPECT_LT(frames, 66150 * 6 / 10);
    EXPECT_TRUE(decoded.ended);
    EXPECT_TRUE(decoded.silent_after_end);
}

// After a seek to a frame, what is rendered is exactly what a straight decode gives from that
// frame on: on MP3 frame boundaries (1152) and between them, backwards and forwards, from an
// ended source, and on a file longer than what opening loads (the seek waits for the rest). The
// music is a sweep, so no two places in it sound alike.
TEST(MusicSource, SeekRendersWhatAStraightDecodeGivesAtThatFrame) {
    TempDir dir;
    const int frames = 25 * 44100;
    std::vector<std::int16_t> sweep;
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / 44100;
        const auto v = static_cast<std::int16_t>(std::lround(12000.0 * std::sin(2 * M_PI * (200.0 * t + 40.0 * t * t))));
        sweep.push_back(v);
        sweep.push_back(static_cast<std::int16_t>(-v / 2));
    }
    const std::string wav = dir / "sweep.wav";
    const std::string mp3 = dir / "sweep.mp3";
    ASSERT_TRUE(write_wav(wav, 44100, 2, sweep));
    ASSERT_TRUE(lame_encode(wav, mp3));

    MusicSource* straight_source = music_source_open(mp3.c_str(), 44100);
    ASSERT_NE(straight_source, nullptr);
    const RenderedMusic straight = render_music(*straight_source, frames + 44100);
    music_source_close(straight_source);
    ASSERT_EQ(static_cast<int>(straight.samples.size() / 2), frames);

    MusicSource* source = music_source_open(mp3.c_str(), 44100);
    ASSERT_NE(source, nullptr);
    std::vector<std::int16_t> block(4096 * 2);
    music_source_render(*source, block.data(), 1024);
    const std::int64_t targets[] = {20 * 44100 + 17, 1152, 0, 1151, 2 * 1152 * 10 + 576, 44100 * 3, frames - 4096};
    for (std::int64_t target : targets) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(music_source_seek(*source, target));
        ASSERT_EQ(music_source_render(*source, block.data(), 4096), 4096);
        const auto from = straight.samples.begin() + target * 2;
        EXPECT_TRUE(std::equal(block.begin(), block.end(), from)) << "first sample " << block[0] << ", straight " << *from;
    }
    // Past the end: silence and ended; back from there: the music again.
    EXPECT_TRUE(music_source_seek(*source, frames + 10));
    EXPECT_EQ(music_source_render(*source, block.data(), 1024), 0);
    EXPECT_TRUE(music_source_ended(*source));
    EXPECT_FALSE(music_source_seek(*source, -1));
    ASSERT_TRUE(music_source_seek(*source, 5000));
    EXPECT_FALSE(music_source_ended(*source));
    ASSERT_EQ(music_source_render(*source, block.data(), 4096), 4096);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), straight.samples.begin() + 5000 * 2));
    music_source_close(source);
}

namespace {

// Caps the address space a little above what the process uses (too little for a thread's stack),
// then opens and plays the file: exits 0 when the whole music played, its tone where it belongs.
[[noreturn]] void play_with_little_memory(const std::string& path, const ToneFixture& tone) {
    cap_address_space_above_use(rlim_t{4} << 20);
    MusicSource* source = music_source_open(path.c_str(), 44100);
    if (source == nullptr) std::_Exit(4);
    const RenderedMusic decoded = render_music(*source, 3 * 44100);
    const bool whole = static_cast<int>(decoded.samples.size() / 2) == tone.total_frames();
    const bool in_place = std::abs(first_loud_frame(decoded.samples, 10000) - tone.silent_frames) <= 64;
    std::_Exit(whole && in_place && decoded.ended ? 0 : 1);
}

}  // namespace

// A file longer than what opening loads is loaded on by a thread of its own; when no thread can be
// had, the rest is loaded at once and the music still plays, instead of the process ending.
TEST(MusicSource, OpensWhenNoLoaderThreadCanBeStarted) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    const ToneFixture tone;
    const std::string mp3 = make_mp3(dir, "tone", tone, "-b 128");
    ASSERT_FALSE(mp3.empty());
    std::vector<std::uint8_t> bytes = read_bytes(mp3);
    bytes.resize(bytes.size() + (std::size_t{320} << 10), 0);  // past the first 256 KiB
    const std::string padded = dir / "padded.mp3";
    write_bytes(padded, bytes);
    EXPECT_EXIT(play_with_little_memory(padded, tone), ::testing::ExitedWithCode(0), "");
}

TEST(MusicSource, FilesThatAreNoMusicDoNotOpen) {
    TempDir dir;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool write = true;
    };
    ASSERT_TRUE(make_named_pipe(dir / "named pipe.mp3"));
    // An Ogg page's header as any Ogg file begins, and MPEG-like bytes after it (libmpg123 would
    // find frames in them).
    std::vector<std::uint8_t> ogg = {'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0, 0, 0, 0, 0};
    ogg.resize(8000, 0xFF);
    std::vector<std::uint8_t> text(4000);
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<std::uint8_t>("zeppelund\n"[i % 10]);
    const std::vector<Case> cases = {
        {"missing file", {}, false},
        {"empty file", {}},
        {"text", text},
        {"a PNG image", encode_rgba_png(16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 90))},
        {"an Ogg stream", {}, false},
        {"named pipe", {}, false},  // refused at once: opening it the ordinary way waits for a writer
        {"folder", {}, false},
    };
    std::filesystem::create_directory(dir / "folder.mp3");
    write_bytes(dir / "an Ogg stream.mp3", ogg);
    for (const Case& c : cases) {
        const std::string path = dir / (std::string(c.what) + ".mp3");
        if (c.write) write_bytes(path, c.bytes);
        EXPECT_EQ(music_source_open(path.c_str(), 44100), nullptr) << c.what;
        EXPECT_FALSE(music_open_file(path.c_str())) << c.what;
    }
}

// A few KB whose encoder tag claims billions of frames: libmpg123 would walk every claimed frame
// while opening it for resampling (about a minute on this machine); the tag is ignored instead, and
// the stream opens with a length near what the file holds and plays that. Opening times for such
// files: build/music_clock_figures --open.
TEST(MusicSource, ATagClaimingMoreFramesThanTheFileHoldsIsIgnored) {
    TempDir dir;
    for (const std::uint32_t claimed : {1000000u, 100000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(claimed);
        const std::string mp3 = dir / "lying.mp3";
        ASSERT_TRUE(write_lying_tag_mp3(mp3, claimed));
        ASSERT_LT(read_bytes(mp3).size(), 8000u);
        MusicSource* source = music_source_open(mp3.c_str(), 44100);
        ASSERT_NE(source, nullptr);
        // 0.2 s at 44.1 kHz, and without the tag's trim up to about three frames more.
        EXPECT_GE(music_source_length_frames(*source), 8820);
        EXPECT_LE(music_source_length_frames(*source), 8820 + 4000);
        const RenderedMusic decoded = render_music(*source, 44100);
        EXPECT_TRUE(decoded.ended);
        EXPECT_GE(decoded.samples.size() / 2, 8820u - 100);
        EXPECT_LE(decoded.samples.size() / 2, 8820u + 4000);
        music_source_close(source);
    }
}

// A loader that falls behind (held back here, as a stalled disk would hold it) leaves rendering
// with nothing to decode: the buffers are silence, none of it counts as music for the clock, and
// once the loader goes on the music continues from the very sample where it stopped. For each
// kind of music: each reads the loaded bytes its own way.
TEST(MusicSource, LoaderStallIsSilenceThatIsNoMusicTime) {
    TempDir dir;
    ToneFixture tone;
    tone.tone_frames = 10 * 44100;  // over 256 KiB in each file: the loader thread has work to do
    const std::string mp3 = make_mp3(dir, "long", tone, "-b 320");
    ASSERT_FALSE(mp3.empty());
    const std::vector<std::int16_t> samples = tone_samples(tone);
    const std::string wav = dir / "long.wav";
    ASSERT_TRUE(write_wav(wav, 44100, 2, samples));
    // Noise over the tone keeps the Ogg Vorbis as large as the MP3.
    std::vector<float> noisy;
    std::uint32_t noise = 1;
    for (const std::int16_t v : samples) {
        noise = noise * 1664525u + 1013904223u;
        noisy.push_back(static_cast<float>(v / 32768.0 + 0.2 * (static_cast<double>(noise >> 8) / (1 << 24) - 0.5)));
    }
    const std::string ogg = dir / "long.ogg";
    ASSERT_TRUE(write_bytes(ogg, encode_ogg_vorbis(44100, 2, noisy, 1.0f)));
    struct Case {
        std::string path;
        int frames_before_stall;  // at least, from what opening loads
    };
    const Case cases[] = {{mp3, 5 * 44100}, {wav, 44100}, {ogg, 44100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_GT(read_bytes(c.path).size(), std::size_t{300} << 10);
        MusicSource* unstalled = music_source_open(c.path.c_str(), 44100);
        ASSERT_NE(unstalled, nullptr);
        ASSERT_TRUE(music_source_finish_loading(*unstalled));  // never behind, however busy the machine
        const RenderedMusic expected = render_music(*unstalled, 12 * 44100);
        music_source_close(unstalled);
        ASSERT_EQ(static_cast<int>(expected.samples.size() / 2), tone.total_frames());

        music_source_hold_loader(true);
        MusicSource* source = music_source_open(c.path.c_str(), 44100);
        ASSERT_NE(source, nullptr);
        std::vector<std::int16_t> music;
        std::vector<std::int16_t> block(1024 * 2);
        std::int64_t stand_in = 0;
        int stalled_blocks = 0;
        bool silent_while_stalled = true;
        const auto render_block = [&] {
            const std::int32_t got = music_source_render(*source, block.data(), 1024);
            music.insert(music.end(), block.begin(), block.begin() + got * 2);
            const std::int64_t added = music_clock_stand_in_frames(1024, got, music_source_ended(*source));
            stand_in += added;
            if (added > 0) ++stalled_blocks;
            for (std::size_t i = static_cast<std::size_t>(got) * 2; i < block.size() && added > 0; ++i)
                if (block[i] != 0) silent_while_stalled = false;
            return got;
        };
        // Play until the first part runs out, then half a second more of stall.
        for (int i = 0; i < 12 * 44100 / 1024 && stalled_blocks == 0; ++i) render_block();
        for (int i = 0; i < 21; ++i) render_block();
        music_source_hold_loader(false);
        const int frames_before_release = static_cast<int>(music.size() / 2);
        for (int i = 0; i < 12 * 44100 / 1024 * 10 && !music_source_ended(*source); ++i) {
            if (render_block() == 0 && !music_source_ended(*source)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        music_source_close(source);

        EXPECT_GT(frames_before_release, c.frames_before_stall) << "the first part played before the stall";
        EXPECT_LT(frames_before_release, tone.total_frames()) << "the stall came before the end";
        EXPECT_GE(stand_in, 21 * 1024) << "every stalled buffer is stand-in silence";
        EXPECT_TRUE(silent_while_stalled);
        // The music's length and every sample are those of a render without a stall.
        ASSERT_EQ(music.size(), expected.samples.size());
        EXPECT_TRUE(music == expected.samples);
    }
}

// A file's kind by its first bytes, as the music check names it.
TEST(MusicSource, TellsAFileKindByItsFirstBytes) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string_view kind;
    };
    using namespace std::literals;
    const auto bytes = [](std::string_view text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
    // An Ogg stream's first page: its 27-byte header, one segment, and the packet's start.
    const auto ogg_page = [&](std::string_view packet) {
        std::vector<std::uint8_t> page = bytes("OggS\0\x02\0\0\0\0\0\0\0\0\x01\0\0\0\0\0\0\0\0\0\0\0\x01"sv);
        page.push_back(30);
        page.insert(page.end(), packet.begin(), packet.end());
        return page;
    };
    const Case cases[] = {
        {bytes("ID3\x04"sv), "MP3"},        {{0xFF, 0xFB, 0x90, 0x64}, "MP3"},    {bytes("RIFF\x24\0\0\0WAVEfmt "sv), "WAV"},
        {bytes("RIFF\x24\0\0\0AVI "sv), ""}, {bytes("OggS\0\x02"sv), "Ogg"},    {bytes("fLaC\0\0\0\x22"sv), "FLAC"},
        {ogg_page("\x01vorbis\0\0\0\0\x02"sv), "Ogg Vorbis"}, {ogg_page("OpusHead\x01\x02"sv), "Ogg Opus"},
        {ogg_page("\x7f" "FLAC\x01\0"sv), "Ogg FLAC"},  {ogg_page("\x80theora"sv), "Ogg"},
        {bytes("FORM\0\0\0\0AIFF"sv), "AIFF"}, {bytes("FORM\0\0\0\0AIFC"sv), "AIFF"}, {{0xFF}, ""},
        {bytes("zeppelund"sv), ""},         {{}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(music_format_of(c.bytes.data(), c.bytes.size()), c.kind);
}
