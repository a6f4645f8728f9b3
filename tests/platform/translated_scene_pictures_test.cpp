// The web build's fixed-function translation against the system GL: every scene of the show drawn
// by scene_pictures.cpp once on the system GL and once through the translation in a native GLES2
// context (two programs: the translation takes over the system GL's names), compared picture for
// picture with the browser test's measures and tolerances (scripts/test-web): the mean absolute
// difference over every pixel and channel, and the worst mean over a 32x32 block of one channel.
// Prints both per scene, and the translation's uploads and draws a frame, which batching keeps to a
// handful.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/png_decode.h"
#include "scenes/scene_catalogue.h"
#include "tests/support/test_files.h"

namespace {

// scripts/test-web's tolerances, in levels of 255.
constexpr double tolerance_mean = 0.5;
constexpr double tolerance_block = 12.0;
constexpr int block = 32;

struct Difference {
    double mean = 0.0;
    double worst_block = 0.0;
};

// The two measures between two pictures of one size (blue, green, red of each pixel; alpha is 255).
Difference difference(const DecodedImage& a, const DecodedImage& b) {
    const int width = static_cast<int>(a.width), height = static_cast<int>(a.height);
    Difference d;
    double total = 0.0;
    for (int by = 0; by < height; by += block) {
        for (int bx = 0; bx < width; bx += block) {
            double sums[3] = {0, 0, 0};
            int count = 0;
            for (int y = by; y < std::min(by + block, height); ++y) {
                for (int x = bx; x < std::min(bx + block, width); ++x) {
                    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
                    for (int c = 0; c < 3; ++c) sums[c] += std::abs(int{a.pixels[i + c]} - int{b.pixels[i + c]});
                    ++count;
                }
            }
            for (double sum : sums) {
                total += sum;
                d.worst_block = std::max(d.worst_block, sum / count);
            }
        }
    }
    d.mean = total / (3.0 * width * height);
    return d;
}

TEST(TranslatedScenePictures, EverySceneMatchesTheSystemGl) {
    TempDir dir("translated_scenes");
    const std::string system_gl = dir / "system-gl", translated = dir / "translated";
    std::filesystem::create_directories(system_gl);
    std::filesystem::create_directories(translated);
    // The programs read the default show's pictures from res/ of the build folder.
    const CommandResult reference =
        run_in_folder(ZEPPELUND_BUILD_DIR, SCENE_PICTURES_SYSTEM_GL " " + system_gl + " 2>&1");
    ASSERT_EQ(reference.status, 0) << reference.output;
    const CommandResult ours =
        run_in_folder(ZEPPELUND_BUILD_DIR, SCENE_PICTURES_TRANSLATED " " + translated + " 2>&1");
    ASSERT_EQ(ours.status, 0) << ours.output;
    std::printf("%s", ours.output.c_str());
    // Batched: every scene's frame goes out in a handful of uploads and draws (one for each
    // change of texture or lighting), however many primitives it has.
    int scenes_counted = 0;
    for (std::size_t at = 0; (at = ours.output.find("scene ", at)) != std::string::npos; ++at) {
        int scene = 0;
        unsigned long long uploads = 0, draws = 0;
        if (std::sscanf(ours.output.c_str() + at, "scene %d: %llu uploads, %llu draws", &scene, &uploads, &draws) != 3)
            continue;
        ++scenes_counted;
        EXPECT_LE(uploads, 4u) << "scene " << scene;
        EXPECT_LE(draws, 4u) << "scene " << scene;
    }
    EXPECT_EQ(scenes_counted, static_cast<int>(scene_catalogue.size()));
    for (const SceneInfo& scene : scene_catalogue) {
        const std::string file = "/scene-" + std::to_string(static_cast<int>(scene.value)) + ".png";
        SCOPED_TRACE(file);
        DecodedImage expected, got;
        ASSERT_TRUE(png_decode_bgra_premultiplied((system_gl + file).c_str(), false, expected));
        ASSERT_TRUE(png_decode_bgra_premultiplied((translated + file).c_str(), false, got));
        ASSERT_EQ(expected.width, got.width);
        ASSERT_EQ(expected.height, got.height);
        const Difference d = difference(expected, got);
        std::printf("scene %d (%s): mean %.3f (tolerance %.1f), worst block %.3f (tolerance %.0f)\n",
                    static_cast<int>(scene.value), std::string(scene.name).c_str(), d.mean, tolerance_mean,
                    d.worst_block, tolerance_block);
        EXPECT_LE(d.mean, tolerance_mean);
        EXPECT_LE(d.worst_block, tolerance_block);
    }
}

}  // namespace
