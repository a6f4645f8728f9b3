// The music cut short after a show's end, for each kind the show plays: the cut plays, through
// the show's own decoder, exactly the samples of the whole file up to where it ends, and says
// that length (so an MP3's encoder tag was told it); it ends at or just after the point asked
// for; music that ends earlier, or is not music, is kept whole.
#include "tools/music_trim/music_trim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "platform/music_source.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

constexpr long rate = 44100;

// Every frame a file decodes to at 44.1 kHz stereo, as the show plays it, and the length the
// decoder expects before it decodes.
struct Decoded {
    std::vector<std::int16_t> samples;
    std::int64_t length = -1;
};
Decoded decode(const TempDir& scratch, const std::vector<std::uint8_t>& bytes) {
    const fs::path path = scratch.path / "music";
    EXPECT_TRUE(write_bytes(path, bytes));
    Decoded decoded;
    MusicSource* source = music_source_open(path.string().c_str(), rate);
    if (!source) return decoded;
    music_source_finish_loading(*source);
    decoded.length = music_source_length_frames(*source);  // as told before decoding
    std::vector<std::int16_t> buffer(2 * 4096);
    while (!music_source_ended(*source)) {
        const std::int32_t got = music_source_render(*source, buffer.data(), 4096);
        decoded.samples.insert(decoded.samples.end(), buffer.begin(), buffer.begin() + 2 * got);
        if (got == 0) break;
    }
    music_source_close(source);
    return decoded;
}

std::vector<std::uint8_t> tone_wav(double seconds) {
    WavFixture wav;
    for (long i = 0; i < std::lround(seconds * rate); ++i)
        for (int c = 0; c < 2; ++c) wav.samples.push_back(0.3 * std::sin(i * (c + 1) * 0.05));
    return encode_wav(wav);
}

std::vector<std::uint8_t> tone_ogg(double seconds) {
    std::vector<float> samples;
    for (long i = 0; i < std::lround(seconds * rate); ++i)
        for (int c = 0; c < 2; ++c) samples.push_back(0.3f * std::sin(i * (c + 1) * 0.05f));
    return encode_ogg_vorbis(rate, 2, samples);
}

std::vector<std::uint8_t> tone_mp3(const TempDir& scratch, double seconds) {
    const fs::path path = scratch.path / "tone.mp3";
    EXPECT_TRUE(write_tone_mp3(path, seconds));
    return read_bytes(path);
}

}  // namespace

TEST(MusicTrim, CutsEachKindAfterThePointAndPlaysAsBeforeUpToIt) {
    TempDir scratch("music_trim");
    struct Case {
        const char* kind;
        std::vector<std::uint8_t> file;
        double longest_overshoot;  // seconds past the point the cut may end: a frame, a page, none
    };
    const Case cases[] = {
        {"MP3", tone_mp3(scratch, 10.0), 3 * 1152.0 / rate},
        {"Ogg Vorbis", tone_ogg(10.0), 1.5},  // this tone's pages hold about a second each
        {"WAV", tone_wav(10.0), 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_FALSE(c.file.empty());
        const Decoded whole = decode(scratch, c.file);
        ASSERT_GT(whole.samples.size(), 2u * 9 * rate);
        for (const double point : {0.5, 4.23}) {
            SCOPED_TRACE(point);
            MusicCut cut;
            std::string error;
            ASSERT_TRUE(music_cut_after(c.file, point, cut, error)) << error;
            EXPECT_GE(cut.seconds, point - 1e-9) << cut.how;
            EXPECT_LE(cut.seconds, point + c.longest_overshoot + 1e-9) << cut.how;
            EXPECT_LT(cut.bytes.size(), c.file.size() * 2 / 3);
            const Decoded part = decode(scratch, cut.bytes);
            EXPECT_EQ(static_cast<double>(part.samples.size() / 2), std::round(cut.seconds * rate));
            EXPECT_EQ(part.length, static_cast<std::int64_t>(part.samples.size() / 2));
            ASSERT_LE(part.samples.size(), whole.samples.size());
            EXPECT_TRUE(std::equal(part.samples.begin(), part.samples.end(), whole.samples.begin()))
                << "the cut plays other samples than the whole file";
        }
        // Music that ends before the point is kept as it is.
        MusicCut cut;
        std::string error;
        ASSERT_TRUE(music_cut_after(c.file, 12.0, cut, error)) << error;
        EXPECT_EQ(cut.bytes, c.file);
        EXPECT_EQ(cut.seconds, -1);
        EXPECT_EQ(cut.how.rfind("kept whole: the music ends at 10.0", 0), 0u) << cut.how;
    }
}

TEST(MusicTrim, KeepsWhatItDoesNotCutAndRefusesWhatDoesNotDecode) {
    MusicCut cut;
    std::string error;
    const std::vector<std::uint8_t> text{'h', 'e', 'l', 'l', 'o'};
    ASSERT_TRUE(music_cut_after(text, 1.0, cut, error));
    EXPECT_EQ(cut.bytes, text);
    EXPECT_EQ(cut.how, "kept whole: not music the show plays");
    // An MPEG sync and nothing that decodes after it.
    const std::vector<std::uint8_t> broken{0xFF, 0xFB, 0x90, 0x00, 0x01, 0x02, 0x03};
    EXPECT_FALSE(music_cut_after(broken, 1.0, cut, error));
    EXPECT_EQ(error, "no MP3 frame decodes");
}
