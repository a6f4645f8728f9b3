// Every kind of music file the show accepts, written by sox, ffmpeg and libsndfile at test time,
// decodes sample for sample (within 1 LSB) as a peer decoder (ffmpeg, oggdec, mpg123) decodes the
// same file, and a seek in it gives exactly what the straight decode gives there; what the show
// refuses is refused with what it is. Prints the table of variants, whether each is accepted and
// its largest difference.
#include "platform/music_source.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/music_render.h"
#include "tests/support/test_files.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// A sweep on the left, a different one with some noise on the right, 2 s, about -6 dBFS.
std::vector<std::int16_t> source_samples(int rate_hz, int channels) {
    std::vector<std::int16_t> samples;
    std::uint32_t noise = 7;
    const int frames = 2 * rate_hz;
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate_hz;
        for (int c = 0; c < channels; ++c) {
            noise = noise * 1664525u + 1013904223u;
            const double v = 14000.0 * std::sin(2 * M_PI * (150.0 * (c + 1) * t + 900.0 * t * t)) +
                             (c % 2 ? 1500.0 * (static_cast<double>(noise >> 8) / (1 << 24) - 0.5) : 0.0);
            samples.push_back(static_cast<std::int16_t>(std::lround(v)));
        }
    }
    return samples;
}

// Writes `samples` with libsndfile in `format`; false when libsndfile refuses to.
bool sndfile_write(const std::string& path, int format, int rate_hz, int channels, const std::vector<std::int16_t>& samples) {
    SF_INFO info{};
    info.samplerate = rate_hz;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return false;
    const sf_count_t frames = static_cast<sf_count_t>(samples.size()) / channels;
    const bool written = sf_writef_short(file, samples.data(), frames) == frames;
    return sf_close(file) == 0 && written;
}

std::vector<std::int16_t> read_raw(const std::string& path) {
    const std::vector<std::uint8_t> bytes = read_bytes(path);
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return samples;
}

struct Variant {
    std::string what;
    std::string file;      // its name in the test's folder
    std::string make;      // a shell command with IN (the source WAV) and OUT, or "" for libsndfile
    int sndfile_format = 0;
    int rate_hz = 44100;
    int channels = 2;
    std::string peer = "ffmpeg";  // ffmpeg, ffmpeg-libopus, sox, oggdec, mpg123
    bool accepted = true;
};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

TEST(MusicPeers, EveryAcceptedVariantDecodesAsAPeerDoesAndSeeksExactly) {
    const std::vector<Variant> variants = {
        {"WAV 8-bit (sox)", "u8.wav", "sox IN -b 8 -e unsigned OUT"},
        {"WAV 16-bit (sox)", "s16.wav", "sox IN -b 16 OUT"},
        {"WAV 24-bit extensible (sox)", "s24.wav", "sox IN -b 24 OUT"},
        {"WAV 32-bit integer (sox)", "s32.wav", "sox IN -b 32 -e signed OUT"},
        {"WAV 32-bit float (sox)", "f32.wav", "sox IN -b 32 -e floating-point OUT"},
        {"WAV 64-bit float (sox)", "f64.wav", "sox IN -b 64 -e floating-point OUT"},
        {"WAV mu-law (sox)", "ulaw.wav", "sox IN -e u-law OUT"},
        {"WAV A-law (sox)", "alaw.wav", "sox IN -e a-law OUT"},
        {"WAV IMA ADPCM (sox)", "ima.wav", "sox IN -e ima-adpcm OUT", 0, 44100, 2, "sox"},
        {"WAV MS ADPCM (sox)", "ms.wav", "sox IN -e ms-adpcm OUT", 0, 44100, 2, "sox"},
        {"WAV GSM 6.10, 8 kHz mono (sox)", "gsm.wav", "sox IN -r 8000 -c 1 -e gsm-full-rate OUT", 0, 8000, 1, "sox"},
        {"WAV big-endian RIFX (sox)", "rifx.wav", "sox IN -B OUT", 0, 44100, 2, "sox"},
        {"AIFF 16-bit (sox)", "s16.aiff", "sox IN OUT"},
        {"AIFF 24-bit (sox)", "s24.aiff", "sox IN -b 24 OUT"},
        {"AIFC float (sox)", "f32.aifc", "sox IN -e floating-point OUT"},
        {"FLAC 16-bit (sox)", "s16.flac", "sox IN OUT"},
        {"FLAC 24-bit (sox)", "s24.flac", "sox IN -b 24 OUT"},
        {"WAV 16-bit mono (ffmpeg)", "mono.wav", "ffmpeg -v error -i IN -ac 1 OUT", 0, 44100, 1},
        {"WAV mu-law (ffmpeg)", "ff-ulaw.wav", "ffmpeg -v error -i IN -c:a pcm_mulaw OUT"},
        {"WAV 24-bit (ffmpeg)", "ff-s24.wav", "ffmpeg -v error -i IN -c:a pcm_s24le OUT"},
        {"RF64 (ffmpeg)", "rf64.wav", "ffmpeg -v error -i IN -rf64 always OUT"},
        // BW64 is RF64 with its own first four bytes.
        {"BW64 (ffmpeg's RF64, renamed)", "bw64.wav",
         "ffmpeg -v error -i IN -rf64 always OUT && printf BW64 | dd of=OUT bs=1 count=4 conv=notrunc"},
        {"Sony Wave64 (ffmpeg)", "ff.w64", "ffmpeg -v error -i IN OUT"},
        {"FLAC (ffmpeg)", "ff.flac", "ffmpeg -v error -i IN OUT"},
        {"Ogg Vorbis (ffmpeg)", "ff.ogg", "ffmpeg -v error -i IN -c:a libvorbis OUT", 0, 44100, 2, "oggdec"},
        {"Ogg Vorbis (oggenc)", "oggenc.ogg", "oggenc -Q -o OUT IN", 0, 44100, 2, "oggdec"},
        {"Ogg Opus (ffmpeg)", "ff.opus", "ffmpeg -v error -i IN -ar 48000 -c:a libopus OUT", 0, 48000, 2, "ffmpeg-libopus"},
        // Refused, with what it is and how to convert it: this libsndfile reads no FLAC inside Ogg.
        {"Ogg FLAC (ffmpeg)", "ff.oga", "ffmpeg -v error -i IN -c:a flac OUT", 0, 44100, 2, "ffmpeg", false},
        {"MP3 (lame)", "lame.mp3", "lame --quiet IN OUT", 0, 44100, 2, "mpg123"},
        {"5.1 WAV (sox)", "six.wav", "sox SIX OUT", 0, 44100, 6},
        {"7.1 WAV extensible (sox)", "eight.wav", "sox EIGHT -b 24 OUT", 0, 44100, 8},
        {"5.1 FLAC (ffmpeg)", "six.flac", "ffmpeg -v error -i SIX OUT", 0, 44100, 6},
        {"WAV IMA ADPCM (libsndfile)", "sf-ima.wav", "", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 44100, 2, "sox"},
        {"WAV extensible 16-bit (libsndfile)", "sf-ext.wav", "", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16},
        {"RF64 (libsndfile)", "sf-rf64.wav", "", SF_FORMAT_RF64 | SF_FORMAT_PCM_24},
        {"Sony Wave64 (libsndfile)", "sf.w64", "", SF_FORMAT_W64 | SF_FORMAT_PCM_16},
        {"AIFC A-law (libsndfile)", "sf-alaw.aifc", "", SF_FORMAT_AIFF | SF_FORMAT_ALAW},
        {"FLAC 24-bit (libsndfile)", "sf.flac", "", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"Ogg Opus (libsndfile)", "sf.opus", "", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 2, "ffmpeg-libopus"},
        {"Ogg Vorbis (libsndfile)", "sf.ogg", "", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, "oggdec"},
    };
    TempDir dir;
    const std::string source = dir / "source.wav";
    ASSERT_TRUE(write_wav(source, 44100, 2, source_samples(44100, 2)));
    ASSERT_TRUE(write_wav(dir / "source48.wav", 48000, 2, source_samples(48000, 2)));
    ASSERT_TRUE(write_wav(dir / "six-source.wav", 44100, 6, source_samples(44100, 6)));
    ASSERT_TRUE(write_wav(dir / "eight-source.wav", 44100, 8, source_samples(44100, 8)));
    std::printf("%-36s %-9s %s\n", "variant", "accepted", "max difference (LSB)");
    for (const Variant& v : variants) [&] {
        SCOPED_TRACE(v.what);
        const std::string path = dir / v.file;
        if (v.make.empty()) {
            ASSERT_TRUE(sndfile_write(path, v.sndfile_format, v.rate_hz, 2, source_samples(v.rate_hz, 2)));
        } else {
            std::string command = replaced(v.make, "IN", v.rate_hz == 48000 ? dir / "source48.wav" : source);
            command = replaced(replaced(command, "SIX", dir / "six-source.wav"), "EIGHT", dir / "eight-source.wav");
            ASSERT_TRUE(run(replaced(command, "OUT", path))) << command;
        }
        std::string refusal;
        MusicSource* music = music_source_open(path.c_str(), v.rate_hz, &refusal);
        std::printf("%-36s %-9s", v.what.c_str(), music ? "yes" : "no");
        if (!music) std::printf(" %s\n", refusal.c_str());
        ASSERT_EQ(music != nullptr, v.accepted) << refusal;
        if (!music) return;
        music_source_finish_loading(*music);
        const RenderedMusic ours = render_music(*music, 4 * v.rate_hz);

        // The peer's decode, as 16-bit stereo (ffmpeg mixes more channels down as we do; mono is
        // decoded as it is and put on both channels, as we play it).
        const std::string raw = dir / (v.file + ".raw");
        const std::string peer =
            v.peer == "oggdec"   ? "oggdec -Q -R -o " + raw + " " + path
            : v.peer == "sox"    ? "sox " + path + " -t raw -e signed -b 16 " + raw
            : v.peer == "mpg123" ? "mpg123 -q -O " + raw + " " + path
                                 : std::string("ffmpeg -v error ") + (v.peer == "ffmpeg-libopus" ? "-c:a libopus " : "") +
                                   "-i " + path + " -f s16le" + (v.channels > 2 ? " -ac 2" : "") + " -y " + raw;
        ASSERT_TRUE(run(peer)) << peer;
        std::vector<std::int16_t> theirs = read_raw(raw);
        if (v.channels == 1) {
            std::vector<std::int16_t> stereo;
            for (std::int16_t s : theirs) stereo.insert(stereo.end(), {s, s});
            theirs = stereo;
        }
        EXPECT_EQ(ours.samples.size(), theirs.size()) << "the same length";
        int most = 0;
        for (std::size_t i = 0; i < std::min(ours.samples.size(), theirs.size()); ++i)
            most = std::max(most, std::abs(ours.samples[i] - theirs[i]));
        std::printf(" %d\n", most);
        EXPECT_LE(most, 1);

        // Seeks, backwards and forwards, give what the straight decode gives there.
        const auto frames = static_cast<std::int64_t>(ours.samples.size() / 2);
        std::vector<std::int16_t> block(2 * 2048);
        for (const std::int64_t target : {frames / 2 + 11, std::int64_t{1}, std::int64_t{0}, frames / 3, frames - 2048}) {
            SCOPED_TRACE(target);
            ASSERT_TRUE(music_source_seek(*music, target));
            ASSERT_EQ(music_source_render(*music, block.data(), 2048), 2048);
            EXPECT_TRUE(std::equal(block.begin(), block.end(), ours.samples.begin() + 2 * target));
        }
        music_source_close(music);
    }();
}
