// Figures for the texture loader: decode time and decode + upload time per image, by size, in an
// offscreen GL context (llvmpipe here; a hardware driver uploads faster). Prints, never fails.
//   build/texture_bench
#include "assets/texture_loader.h"
#include "platform/offscreen_gl.h"
#include "platform/png_decode.h"
#include "tests/platform/test_fixtures.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

namespace {

TempDir bench_dir;

// A picture that compresses like a real one: smooth gradients with a noisy band and soft alpha.
std::string make_png(std::uint32_t width, std::uint32_t height) {
    const std::string path = bench_dir / ("image-" + std::to_string(width) + "x" + std::to_string(height) + ".png");
    if (std::filesystem::exists(path)) return path;
    std::vector<std::uint8_t> rgba;
    rgba.reserve(static_cast<std::size_t>(width) * height * 4);
    std::uint32_t noise = 12345;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const bool band = y % 64 < 16;
            rgba.push_back(static_cast<std::uint8_t>(255 * x / width));
            rgba.push_back(static_cast<std::uint8_t>(255 * y / height));
            rgba.push_back(band ? static_cast<std::uint8_t>(noise >> 24) : 128);
            rgba.push_back(static_cast<std::uint8_t>(x < width / 2 ? 255 : 255 * (width - x) / width * 2));
        }
    }
    write_bytes(path, encode_rgba_png(width, height, rgba));
    return path;
}

void set_counters(benchmark::State& state, std::uint32_t width, std::uint32_t height) {
    state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(width) * height * 1e-6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

void png_decode(benchmark::State& state) {
    const auto width = static_cast<std::uint32_t>(state.range(0));
    const auto height = static_cast<std::uint32_t>(state.range(1));
    const std::string path = make_png(width, height);
    for (auto _ : state) {
        DecodedImage image;
        benchmark::DoNotOptimize(png_decode_bgra_premultiplied(path.c_str(), true, image));
    }
    set_counters(state, width, height);
}

// What the loader spends on one row of its table; glFinish makes the upload count.
void load_texture(benchmark::State& state) {
    const auto width = static_cast<std::uint32_t>(state.range(0));
    const auto height = static_cast<std::uint32_t>(state.range(1));
    const std::string path = make_png(width, height);
    for (auto _ : state) {
        load_texture_file(path.c_str(), 1, true);
        glFinish();
    }
    set_counters(state, width, height);
}

void image_sizes(benchmark::internal::Benchmark* b) {
    b->Args({64, 64})->Args({256, 256})->Args({512, 512})->Args({1024, 1024})->Args({2048, 1024})->Unit(
        benchmark::kMillisecond);
}

BENCHMARK(png_decode)->Apply(image_sizes);
BENCHMARK(load_texture)->Apply(image_sizes);

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    OffscreenGl* gl = offscreen_gl_open(16, 16, 0, error);
    if (!gl) {
        std::fprintf(stderr, "no offscreen GL: %s\n", error.c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    offscreen_gl_close(gl);
    return 0;
}
