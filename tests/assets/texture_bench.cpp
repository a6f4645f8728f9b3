// Figures for the texture loader: decode time and decode + upload time per image, by size, in an
// offscreen GL context (llvmpipe here; a hardware driver uploads faster). Prints, never fails.
//   build/texture_bench                     synthetic images of several sizes
//   build/texture_bench --loader-in=build   the loader's own run over build/res, row by row
#include "assets/texture_loader.h"
#include "platform/monotonic_clock.h"
#include "platform/offscreen_gl.h"
#include "platform/png_decode.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/test_files.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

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

double loader_start = 0.0;
double previous_row_end = 0.0;

void print_row(const TextureEntry& row) {
    glFinish();  // count the upload, which the loader itself never waits for
    const double now = monotonic_seconds();
    GLint width = 0, height = 0;
    glBindTexture(GL_TEXTURE_2D, row.name);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    std::printf("%-26s name %2u  %5d x %-5d %8.2f ms   at %8.2f ms%s\n", row.path, row.name, width, height,
                (now - previous_row_end) * 1000.0, (now - loader_start) * 1000.0,
                row.name == texture_table[1].name ? "   <- textures_ready raised" : "");
    previous_row_end = now;
}

// The loader's run as the show does it, in the given folder, timed row by row.
int run_loader_in(const char* folder) {
    if (chdir(folder) != 0) {
        std::fprintf(stderr, "cannot enter %s\n", folder);
        return 1;
    }
    loader_start = monotonic_seconds();
    previous_row_end = loader_start;
    texture_loader_run(print_row);
    std::printf("all rows: %.2f ms (placeholders included)\n", (monotonic_seconds() - loader_start) * 1000.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    OffscreenGl* gl = offscreen_gl_open(16, 16, 0, error);
    if (!gl) {
        std::fprintf(stderr, "no offscreen GL: %s\n", error.c_str());
        return 1;
    }
    if (argc == 2 && std::strncmp(argv[1], "--loader-in=", 12) == 0) return run_loader_in(argv[1] + 12);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    offscreen_gl_close(gl);
    return 0;
}
