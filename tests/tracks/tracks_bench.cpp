// track_value_at at random rows on tracks of 10, 1,000 and 100,000 keys; prints ns per
// evaluation. Rows are drawn in advance (fixed seed) over the whole track and a little beyond it,
// so the search, the branches of every interpolation type and the cache see realistic misses.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "timeline/value_tracks.h"

static void track_value_at_random_rows(benchmark::State& state) {
    const auto key_count = static_cast<std::int32_t>(state.range(0));
    std::mt19937 random(12345);
    ValueTrack track;
    std::int32_t row = 0;
    for (std::int32_t i = 0; i < key_count; ++i) {
        row += 1 + static_cast<std::int32_t>(random() % 40);
        track.keys.push_back({row, static_cast<float>(random() % 1000) / 10.0f,
                              static_cast<std::int32_t>(random() % 4)});
    }
    track.key_count = key_count;

    std::uniform_real_distribution<double> rows(-20.0, row + 20.0);
    std::vector<double> samples(1 << 16);
    for (double& r : samples) r = rows(random);

    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(track_value_at(&track, samples[next]));
        next = (next + 1) & (samples.size() - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(track_value_at_random_rows)->Arg(10)->Arg(1000)->Arg(100000);

BENCHMARK_MAIN();
