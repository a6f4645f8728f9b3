// track_value_at at random rows on tracks of 10, 1,000 and 100,000 keys; prints ns per
// evaluation. Rows are drawn in advance (fixed seed) over the whole track and a little beyond it,
// and the keys mix all four interpolations, so nothing is left for the branch predictor to learn.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "timeline/value_tracks.h"

namespace {

struct BenchTrack {
    ValueTrack track;
    std::vector<double> rows;  // a power of two of them, drawn over the track and a little beyond
};

BenchTrack make_bench_track(std::int32_t key_count) {
    std::mt19937 random(12345);
    BenchTrack bench;
    std::int32_t row = 0;
    for (std::int32_t i = 0; i < key_count; ++i) {
        row += 1 + static_cast<std::int32_t>(random() % 40);
        bench.track.keys.push_back({row, static_cast<float>(random() % 1000) / 10.0f,
                                    static_cast<std::int32_t>(random() % 4)});
    }
    bench.track.key_count = key_count;
    std::uniform_real_distribution<double> rows(-20.0, row + 20.0);
    bench.rows.resize(1 << 16);
    for (double& r : bench.rows) r = rows(random);
    return bench;
}

}  // namespace

static void track_value_at_random_rows(benchmark::State& state) {
    const BenchTrack bench = make_bench_track(static_cast<std::int32_t>(state.range(0)));
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(track_value_at(&bench.track, bench.rows[next]));
        next = (next + 1) & (bench.rows.size() - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(track_value_at_random_rows)->Arg(10)->Arg(1000)->Arg(100000);

// The search alone, to show how much of an evaluation it takes.
static void find_key_index_random_rows(benchmark::State& state) {
    const BenchTrack bench = make_bench_track(static_cast<std::int32_t>(state.range(0)));
    std::vector<std::int32_t> rows;
    for (double r : bench.rows) rows.push_back(static_cast<std::int32_t>(std::floor(r)));
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(find_key_index(&bench.track, rows[next]));
        next = (next + 1) & (rows.size() - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(find_key_index_random_rows)->Arg(10)->Arg(1000)->Arg(100000);

BENCHMARK_MAIN();
