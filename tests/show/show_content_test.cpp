// The default show as generated into build/res/ at build time: the music decodes gapless to the
// score, the pictures decode at their sizes with their parts in place, the tracks are well formed
// and play every scene to the end of the music, and the generators give the same bytes again.
#include <mpg123.h>
#include <unistd.h>
#include <spng.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "assets/picture_catalogue.h"
#include "scenes/scene_catalogue.h"
#include "show/score.h"
#include "tests/support/test_files.h"
#include "timeline/track_catalogue.h"
#include "timeline/track_file.h"
#include "timeline/value_tracks.h"

namespace {

const std::string res = SHOW_RES_DIR;
constexpr std::int32_t rows_per_bar = 32;

// Decodes the whole file as 16-bit stereo at 44.1 kHz, honouring the encoder's tag.
std::vector<std::int16_t> decode_mp3(const std::string& path, std::string& error) {
    std::vector<std::int16_t> pcm;
    mpg123_handle* handle = mpg123_new(nullptr, nullptr);
    if (!handle) {
        error = "mpg123_new failed";
        return pcm;
    }
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0.0);
    mpg123_format_none(handle);
    mpg123_format(handle, show_music_rate, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open(handle, path.c_str()) != MPG123_OK) {
        error = "cannot open " + path;
        mpg123_delete(handle);
        return pcm;
    }
    std::vector<unsigned char> buffer(1 << 16);
    for (;;) {
        std::size_t done = 0;
        const int status = mpg123_read(handle, buffer.data(), buffer.size(), &done);
        const auto* samples = reinterpret_cast<const std::int16_t*>(buffer.data());
        pcm.insert(pcm.end(), samples, samples + done / 2);
        if (status == MPG123_DONE) break;
        if (status != MPG123_OK && status != MPG123_NEW_FORMAT) {
            error = std::string("decoding failed: ") + mpg123_strerror(handle);
            break;
        }
    }
    mpg123_close(handle);
    mpg123_delete(handle);
    return pcm;
}

// Signal to error ratio in dB of decoded against source, with decoded shifted by lag frames.
double snr_db(const std::vector<std::int16_t>& source, const std::vector<std::int16_t>& decoded, long lag) {
    double signal = 0, noise = 0;
    const long frames = static_cast<long>(std::min(source.size(), decoded.size()) / 2);
    for (long f = 2000; f + 2000 < frames; ++f) {
        for (long ch = 0; ch < 2; ++ch) {
            const double s = source[static_cast<std::size_t>(2 * f + ch)];
            const double d = decoded[static_cast<std::size_t>(2 * (f + lag) + ch)];
            signal += s * s;
            noise += (s - d) * (s - d);
        }
    }
    return 10.0 * std::log10(signal / std::max(noise, 1.0));
}

struct Image {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const { return &rgba[(std::size_t{y} * width + x) * 4]; }
};

bool decode_png(const std::string& path, Image& image, std::string& error) {
    const std::vector<std::uint8_t> bytes = read_bytes(path);
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, bytes.data(), bytes.size());
    spng_ihdr ihdr{};
    std::size_t size = 0;
    int status = spng_get_ihdr(ctx, &ihdr);
    if (status == 0) status = spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size);
    if (status == 0) {
        image.rgba.resize(size);
        status = spng_decode_image(ctx, image.rgba.data(), size, SPNG_FMT_RGBA8, 0);
    }
    spng_ctx_free(ctx);
    if (status != 0) {
        error = path + ": " + spng_strerror(status);
        return false;
    }
    image.width = ihdr.width;
    image.height = ihdr.height;
    return true;
}

ValueTrack load_track(const std::string& name) {
    ValueTrack track;
    track.name = name;
    read_track_file((res + "/" + track_set_name + "_" + name + ".track").c_str(), &track);
    return track;
}

}  // namespace

// Gapless: exactly the score's frames come back, and they line up with the score from sample 0
// (a decoder that kept the encoder's delay would be hundreds of samples late).
TEST(ShowMusic, DecodesGaplessToTheScore) {
    std::string error;
    const std::vector<std::int16_t> decoded = decode_mp3(res + "/" + music_file_name, error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(decoded.size(), static_cast<std::size_t>(show_music_frames) * 2);
    EXPECT_GT(static_cast<double>(show_music_frames) / show_music_rate, 120.0);
    EXPECT_LT(static_cast<double>(show_music_frames) / show_music_rate, 180.0);

    const std::vector<std::int16_t> source = render_show_music();
    ASSERT_EQ(source.size(), decoded.size());
    const double aligned = snr_db(source, decoded, 0);
    EXPECT_GT(aligned, 15.0);
    for (long lag : {-1105L, -576L, 576L, 1105L})
        EXPECT_LT(snr_db(source, decoded, lag), aligned - 10.0) << "lag " << lag;
}

// The limiter keeps headroom: the score peaks at -2 dBFS at most, and the decoded MP3, whose
// coding error adds to the peaks, stays below -1 dBFS, so nothing clips after decoding, nor
// between the samples on the way to the speaker.
TEST(ShowMusic, PeaksStayBelowFullScaleAfterDecoding) {
    const auto peak = [](const std::vector<std::int16_t>& samples) {
        int largest = 0;
        for (std::int16_t v : samples) largest = std::max(largest, std::abs(static_cast<int>(v)));
        return largest;
    };
    std::string error;
    const std::vector<std::int16_t> decoded = decode_mp3(res + "/" + music_file_name, error);
    ASSERT_TRUE(error.empty()) << error;
    const int score_peak = peak(render_show_music());
    const int decoded_peak = peak(decoded);
    std::printf("peaks: score %.2f dBFS, decoded %.2f dBFS\n", 20 * std::log10(score_peak / 32768.0),
                20 * std::log10(decoded_peak / 32768.0));
    EXPECT_LE(score_peak, 26029);    // -2 dBFS
    EXPECT_LT(decoded_peak, 29205);  // -1 dBFS
}

// Every picture decodes at its size; sprites have transparent corners and solid middles; the
// figure's skins are opaque everywhere (the whole figure is covered) with each part of the body
// where the figure's texture coordinates land (s = 0.5 + 0.93x, t = 0.56 - 0.83y, t = 0 the
// first row).
TEST(ShowPictures, DecodeAtTheirSizesWithAlphaWhereItBlends) {
    enum Alpha { opaque_everywhere, clear_corners };
    struct Case {
        const char* file;
        std::uint32_t size;
        Alpha alpha;
    };
    const Case cases[] = {
        {"empty.png", 512, clear_corners},      {"screen1.png", 1024, clear_corners},
        {"screen2.png", 1024, clear_corners},   {"screen3.png", 1024, clear_corners},
        {"screen4.png", 1024, clear_corners},   {"greetings.png", 1024, clear_corners},
        {"credits.png", 1024, clear_corners},   {"man.png", 512, opaque_everywhere},
        {"star.png", 128, clear_corners},       {"vrenk.png", 512, clear_corners},
        {"truck-kindasad.png", 512, clear_corners}, {"star2.png", 128, clear_corners},
        {"man2.png", 512, opaque_everywhere},   {"sundownleds.png", 512, clear_corners},
        {"trucktalks.png", 512, clear_corners}, {"tile.png", 128, clear_corners},
        {"vrenkbollocks.png", 512, clear_corners},
    };
    for (const Case& c : cases) {
        Image image;
        std::string error;
        ASSERT_TRUE(decode_png(res + "/" + c.file, image, error)) << error;
        EXPECT_EQ(image.width, c.size) << c.file;
        EXPECT_EQ(image.height, c.size) << c.file;
        if (c.alpha == opaque_everywhere) {
            std::uint8_t lowest = 255;
            for (std::size_t i = 3; i < image.rgba.size(); i += 4) lowest = std::min(lowest, image.rgba[i]);
            EXPECT_EQ(lowest, 255) << c.file;
        } else {
            const std::uint32_t last = c.size - 1;
            for (auto [x, y] : {std::pair{0u, 0u}, {last, 0u}, {0u, last}, {last, last}})
                EXPECT_EQ(image.at(x, y)[3], 0) << c.file << " corner " << x << "," << y;
            EXPECT_EQ(image.at(c.size / 2, c.size / 2)[3], 255) << c.file << " middle";
        }
    }

    Image man;
    std::string error;
    ASSERT_TRUE(decode_png(res + "/man.png", man, error)) << error;
    struct Part {
        const char* what;
        float x, y;
        std::uint32_t rgb;
    };
    const Part parts[] = {
        {"forehead", 0.0f, 0.47f, 0xf1c27d}, {"hair", 0.0f, 0.53f, 0x4a2c1d},  {"chest", -0.1f, 0.05f, 0xc8553d},
        {"left hand", -0.44f, 0.22f, 0xf4efe4}, {"right hand", 0.44f, 0.22f, 0xf4efe4},
        {"leg", 0.0f, -0.25f, 0x2b2d42},    {"shoe", -0.25f, -0.43f, 0x1b1b1b},
    };
    for (const Part& p : parts) {
        const auto x = static_cast<std::uint32_t>((0.5f + 0.93f * p.x) * static_cast<float>(man.width));
        const auto y = static_cast<std::uint32_t>((0.56f - 0.83f * p.y) * static_cast<float>(man.height));
        const std::uint8_t* px = man.at(x, y);
        EXPECT_EQ((std::uint32_t{px[0]} << 16) | (std::uint32_t{px[1]} << 8) | px[2], p.rgb) << p.what;
    }
}

// The tracks are well formed; the show runs every scene of the table, changes scene only on bar
// lines, feeds each scene every parameter it reads, uses all four key shapes, and ends (scene 8)
// exactly when the music ends.
TEST(ShowTimeline, PlaysEveryScenesToTheEndOfTheMusic) {
    std::vector<ValueTrack> tracks;
    for (const char* name : track_names) {
        const std::vector<std::uint8_t> bytes = read_bytes(res + "/" + track_set_name + "_" + name + ".track");
        ASSERT_FALSE(bytes.empty()) << name;
        const auto problem = track_file_check(bytes);
        EXPECT_FALSE(problem.has_value()) << name << ": " << problem.value_or("");
        tracks.push_back(load_track(name));
        ASSERT_GT(tracks.back().key_count, 0) << name;
    }
    const ValueTrack& scene = tracks[0];

    const double end_row = static_cast<double>(show_music_frames) / show_music_rate * rows_per_second;
    ASSERT_EQ(end_row, 2816.0);
    EXPECT_EQ(track_value_at(&scene, end_row), 8.0f);
    EXPECT_NE(track_value_at(&scene, end_row - 0.05), 8.0f);

    // Which rows each scene is on screen, from the scene keys.
    std::map<int, std::vector<std::pair<std::int32_t, std::int32_t>>> spans;
    for (std::size_t i = 0; i < scene.keys.size(); ++i) {
        const Keyframe& k = scene.keys[i];
        EXPECT_EQ(k.type, static_cast<std::int32_t>(Interpolation::Hold)) << "scene key at row " << k.row;
        EXPECT_EQ(k.row % rows_per_bar, 0) << "scene key at row " << k.row;
        const std::int32_t until = i + 1 < scene.keys.size() ? scene.keys[i + 1].row : k.row;
        spans[static_cast<int>(k.value)].emplace_back(k.row, until);
    }
    std::set<float> drawn;
    for (const SceneInfo& s : scene_catalogue) drawn.insert(s.value);
    std::set<float> seen;
    for (double row = 0.5; row < end_row; row += 1.0) {
        const float value = track_value_at(&scene, row);
        EXPECT_TRUE(drawn.count(value)) << "row " << row << " shows nothing (scene " << value << ")";
        seen.insert(value);
    }
    EXPECT_EQ(seen, drawn);

    // The tracks each scene reads: those its parameters name in the scene catalogue.
    for (const SceneInfo& s : scene_catalogue) {
        const int number = static_cast<int>(s.value);
        for (std::size_t t = 1; t <= s.parameters.size(); ++t) {
            if (s.parameters[t - 1].name.empty()) continue;
            bool keyed = false;
            for (const Keyframe& k : tracks[t].keys)
                for (const auto& [from, until] : spans[number]) keyed |= k.row >= from && k.row < until;
            EXPECT_TRUE(keyed) << "scene " << number << " never gets a key on track" << t;
        }
    }

    std::set<std::int32_t> shapes;
    for (std::size_t t = 1; t < tracks.size(); ++t)
        for (const Keyframe& k : tracks[t].keys) shapes.insert(k.type);
    EXPECT_EQ(shapes, (std::set<std::int32_t>{0, 1, 2, 3}));
}

// Running the generators again gives the very bytes that the build wrote.
TEST(ShowContent, GeneratorsGiveTheSameBytesAgain) {
    // Private to this process: other checkouts may run the same test at the same time.
    const std::filesystem::path again =
        std::filesystem::temp_directory_path() / ("zeppelund-show-again-" + std::to_string(getpid()));
    std::filesystem::remove_all(again);
    std::filesystem::create_directories(again);
    const std::string out = again.string();
    const std::string commands[] = {
        std::string("'") + SHOW_MUSIC_TOOL + "' '" + out + "/" + music_file_name + "' >/dev/null",
        std::string("'") + SHOW_PICTURES_TOOL + "' '" + out + "' >/dev/null",
        std::string("'") + SHOW_TIMELINE_TOOL + "' '" + SHOW_TIMELINE_SOURCE + "' '" + out + "' >/dev/null",
    };
    for (const std::string& command : commands) ASSERT_EQ(std::system(command.c_str()), 0) << command;

    std::size_t compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(res)) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(read_bytes(entry.path().string()), read_bytes(out + "/" + name)) << name << " differs";
        ++compared;
    }
    EXPECT_EQ(compared, 1 + picture_count + track_names.size());  // the music, the pictures and the tracks
    std::filesystem::remove_all(again);
}
