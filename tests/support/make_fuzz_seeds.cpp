// Writes the fuzz targets' seed corpora, small and deterministic, into a folder:
//   png/     every colour type at every bit depth, with and without tRNS, some interlaced
//   music/   short tones encoded by lame: mono and stereo, 22.05, 44.1 and 48 kHz, with and
//            without the encoder's tag; WAVs in every sample layout, plain and extensible; Ogg
//            Vorbis tones, mono and stereo; what sndfile/ holds; a WAV and an Ogg Vorbis longer
//            than what opening a music file loads (so that the loader thread and seeks into what
//            it loaded are reached)
//   sndfile/ short files written by libsndfile in its other formats: FLAC, AIFF, AIFC, W64, RF64,
//            µ-law, A-law, IMA and MS ADPCM, GSM 6.10, Ogg Opus, six channels
//   tracks/  track files: empty, one key, every interpolation, negative rows
// CMake adds the show's own track files and timeline. Exits 1 when anything could not be written.
//   make_fuzz_seeds FOLDER
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <sndfile.h>

#include "tests/support/media_fixtures.h"
#include "tests/support/test_files.h"
#include "timeline/track_file.h"

namespace fs = std::filesystem;

namespace {

// Bytes that vary from sample to sample without repeating soon.
std::vector<std::uint8_t> pattern(std::size_t size, unsigned seed) {
    std::vector<std::uint8_t> bytes(size);
    unsigned state = seed * 2654435761u + 1;
    for (std::uint8_t& b : bytes) {
        state = state * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(state >> 16);
    }
    return bytes;
}

bool write_png_seeds(const fs::path& folder) {
    struct Kind {
        const char* name;
        std::uint8_t color_type;
        int channels;
        std::vector<std::uint8_t> depths;
    };
    const Kind kinds[] = {
        {"gray", SPNG_COLOR_TYPE_GRAYSCALE, 1, {1, 2, 4, 8, 16}},
        {"rgb", SPNG_COLOR_TYPE_TRUECOLOR, 3, {8, 16}},
        {"palette", SPNG_COLOR_TYPE_INDEXED, 1, {1, 2, 4, 8}},
        {"gray_alpha", SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 2, {8, 16}},
        {"rgba", SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 4, {8, 16}},
    };
    bool ok = true;
    unsigned seed = 0;
    for (const Kind& kind : kinds) {
        for (const std::uint8_t depth : kind.depths) {
            // tRNS exists for the types without an alpha channel; interlacing on every other file.
            const bool can_have_trns = kind.channels != 2 && kind.channels != 4;
            for (const bool trns : can_have_trns ? std::vector<bool>{false, true} : std::vector<bool>{false}) {
                PngFixture png;
                png.width = 9;
                png.height = 6;
                png.bit_depth = depth;
                png.color_type = kind.color_type;
                png.interlaced = ++seed % 3 == 0;  // independent of tRNS, which alternates
                const std::size_t row_bytes = (png.width * kind.channels * depth + 7) / 8;
                png.samples = pattern(row_bytes * png.height, seed);
                if (kind.color_type == SPNG_COLOR_TYPE_INDEXED) {
                    const std::vector<std::uint8_t> colours = pattern(3 * (1u << depth), seed + 100);
                    for (std::size_t i = 0; i < colours.size(); i += 3) {
                        png.palette.push_back({colours[i], colours[i + 1], colours[i + 2], 255});
                    }
                }
                if (trns) {
                    png.has_trns = true;
                    const std::uint16_t key = static_cast<std::uint16_t>((1u << depth) - 1);
                    png.trns.gray = key;
                    png.trns.red = png.trns.green = png.trns.blue = key;
                    png.trns.n_type3_entries = static_cast<std::uint32_t>(png.palette.size());
                    for (std::size_t i = 0; i < png.palette.size(); ++i) {
                        png.trns.type3_alpha[i] = static_cast<std::uint8_t>(i * 255 / png.palette.size());
                    }
                }
                const std::vector<std::uint8_t> bytes = encode_png(png);
                const std::string name = std::string(kind.name) + std::to_string(depth) + (trns ? "_trns" : "") +
                                         (png.interlaced ? "_interlaced" : "") + ".png";
                if (bytes.empty() || !write_bytes(folder / name, bytes)) {
                    std::fprintf(stderr, "make_fuzz_seeds: %s not made\n", name.c_str());
                    ok = false;
                }
            }
        }
    }
    return ok;
}

bool write_mp3_seeds(const fs::path& folder) {
    bool ok = true;
    for (const int rate : {22050, 44100, 48000}) {
        for (const int channels : {1, 2}) {
            for (const bool tag : {true, false}) {
                std::vector<std::int16_t> samples;
                const int frames = rate / 10;  // 0.1 s
                for (int i = 0; i < frames; ++i) {
                    for (int c = 0; c < channels; ++c) {
                        samples.push_back(static_cast<std::int16_t>((i * (c + 3) * 97) % 16000 - 8000));
                    }
                }
                const std::string name = std::to_string(rate) + (channels == 1 ? "_mono" : "_stereo") +
                                         (tag ? "" : "_untagged");
                const fs::path wav = folder / (name + ".wav");
                // -t leaves out the tag; low bit rates keep the files small.
                const std::string options = std::string(channels == 1 ? "-m m " : "") + "-b 32" + (tag ? "" : " -t");
                if (!write_wav(wav, rate, channels, samples) || !lame_encode(wav, folder / (name + ".mp3"), options)) {
                    std::fprintf(stderr, "make_fuzz_seeds: %s.mp3 not made\n", name.c_str());
                    ok = false;
                }
                fs::remove(wav);
            }
        }
    }
    return ok;
}

bool write_wav_seeds(const fs::path& folder) {
    bool ok = true;
    struct Layout {
        const char* name;
        int bits;
        bool floating;
        bool extensible;
    };
    const Layout layouts[] = {{"8bit", 8, false, false},      {"16bit", 16, false, false}, {"24bit", 24, false, false},
                              {"32bit", 32, false, false},    {"float", 32, true, false},  {"double", 64, true, false},
                              {"24bit_ext", 24, false, true}, {"float_ext", 32, true, true}};
    for (const Layout& layout : layouts) {
        for (const int channels : {1, 2}) {
            WavFixture f;
            f.rate_hz = channels == 1 ? 22050 : 48000;
            f.channels = channels;
            f.bits = layout.bits;
            f.floating = layout.floating;
            f.extensible = layout.extensible;
            f.extra_chunk = channels == 2;
            for (int i = 0; i < 200 * channels; ++i) f.samples.push_back(std::sin(i * 0.07) * 0.6);
            const std::string name = std::string(layout.name) + (channels == 1 ? "_mono" : "_stereo") + ".wav";
            if (!write_bytes(folder / name, encode_wav(f))) {
                std::fprintf(stderr, "make_fuzz_seeds: %s not made\n", name.c_str());
                ok = false;
            }
        }
    }
    return ok;
}

bool write_ogg_seeds(const fs::path& folder) {
    bool ok = true;
    for (const int channels : {1, 2}) {
        std::vector<float> samples;
        for (int i = 0; i < 2205 * channels; ++i) samples.push_back(static_cast<float>(std::sin(i * 0.05) * 0.5));
        const std::string name = channels == 1 ? "vorbis_mono.ogg" : "vorbis_stereo.ogg";
        // The lowest quality keeps the files small; the headers alone take about 4 KB.
        const std::vector<std::uint8_t> bytes = encode_ogg_vorbis(22050, channels, samples, -0.1f);
        if (bytes.empty() || !write_bytes(folder / name, bytes)) {
            std::fprintf(stderr, "make_fuzz_seeds: %s not made\n", name.c_str());
            ok = false;
        }
    }
    return ok;
}

bool write_sndfile_seeds(const fs::path& folder) {
    struct Kind {
        const char* name;
        int format;
        int rate_hz;
        int channels;
    };
    const Kind kinds[] = {
        {"flac16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2},
        {"flac24_mono.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 22050, 1},
        {"pcm16.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 2},
        {"float.aifc", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 48000, 2},
        {"pcm16.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 44100, 2},
        {"pcm24.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_24, 48000, 2},
        {"ulaw.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW, 8000, 1},
        {"alaw.wav", SF_FORMAT_WAV | SF_FORMAT_ALAW, 8000, 2},
        {"ima_adpcm.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 22050, 2},
        {"ms_adpcm.wav", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 22050, 1},
        {"gsm610.wav", SF_FORMAT_WAV | SF_FORMAT_GSM610, 8000, 1},
        {"opus.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 2},
        {"six_channels.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 44100, 6},
    };
    bool ok = true;
    std::error_code error;
    fs::create_directories(folder, error);
    for (const Kind& kind : kinds) {
        SF_INFO info{};
        info.samplerate = kind.rate_hz;
        info.channels = kind.channels;
        info.format = kind.format;
        const std::string path = (folder / kind.name).string();
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        std::vector<short> samples;
        for (int i = 0; i < 1000 * kind.channels; ++i) samples.push_back(static_cast<short>(std::sin(i * 0.05) * 12000));
        if (!file || sf_writef_short(file, samples.data(), 1000) != 1000 || sf_close(file) != 0) {
            std::fprintf(stderr, "make_fuzz_seeds: %s not made\n", kind.name);
            ok = false;
        }
    }
    return ok;
}

// Longer than the 256 KiB that opening a music file loads: 80000 frames of 16-bit stereo, and an
// Ogg Vorbis of 12 s of noise at a high quality.
bool write_long_music_seeds(const fs::path& folder) {
    WavFixture wav;
    std::vector<float> noise;
    unsigned state = 5;
    for (int i = 0; i < 2 * 44100 * 12; ++i) {
        state = state * 1103515245u + 12345u;
        noise.push_back(static_cast<float>(static_cast<int>(state >> 16 & 0x7FFF) - 16384) / 40000.0f);
    }
    wav.samples.assign(noise.begin(), noise.begin() + 2 * 80000);
    const std::vector<std::uint8_t> ogg = encode_ogg_vorbis(44100, 2, noise, 0.9f);
    const bool ok = write_bytes(folder / "long.wav", encode_wav(wav)) && ogg.size() > (std::size_t{1} << 18) &&
                    write_bytes(folder / "long_vorbis.ogg", ogg);
    if (!ok) std::fprintf(stderr, "make_fuzz_seeds: the long music seeds not made\n");
    return ok;
}

bool write_track_seeds(const fs::path& folder) {
    const std::vector<Keyframe> tracks[] = {
        {},
        {{0, 1.0f, 0}},
        {{0, 0.0f, 1}, {20, 1.0f, 2}, {40, 0.5f, 3}, {60, 2.0f, 0}},
        {{-100, -1.5f, 1}, {-1, 1e30f, 1}, {7, -0.0f, 3}},
    };
    bool ok = true;
    int index = 0;
    for (const std::vector<Keyframe>& keys : tracks) {
        ok = write_bytes(folder / ("keys" + std::to_string(index++) + ".track"), encode_track_file(keys)) && ok;
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds FOLDER\n");
        return 2;
    }
    const fs::path folder = argv[1];
    std::error_code error;
    fs::remove_all(folder, error);
    const bool ok = write_png_seeds(folder / "png") & write_mp3_seeds(folder / "music") &
                    write_wav_seeds(folder / "music") & write_ogg_seeds(folder / "music") &
                    write_sndfile_seeds(folder / "sndfile") & write_sndfile_seeds(folder / "music") &
                    write_long_music_seeds(folder / "music") & write_track_seeds(folder / "tracks");
    return ok ? 0 : 1;
}
