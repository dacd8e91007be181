// Sync cost: baking the show's largest table (target under 5 ms for 21 tracks × 20000 rows)
// and one frame's ~20 queries (target under 1 µs together).
#include "sync/SyncFile.h"
#include "sync/SyncTracks.h"


#include <benchmark/benchmark.h>

namespace {

// 21 tracks × 20000 rows with a key every 24 rows on average, half of the spans ramped.
SyncFile showSizedFile() {
    constexpr std::uint32_t rows = 20000;
    SyncFile file;
    file.rowCount = rows;
    file.noKey.fill(-1);
    file.tracks.resize(SyncFile::maxTracks);
    unsigned seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xFFFF;
    };
    for (SyncFile::Track& track : file.tracks) {
        track.keys.assign(rows, -1);
        track.flags.assign(rows, 0);
        bool ramp = false;
        for (std::uint32_t r = 0; r < rows; ++r) {
            if (next() % 24 == 0) {
                track.keys[r] = static_cast<std::int32_t>(next() % 2048);
                ramp = next() % 2 == 0;
            }
            track.flags[r] = ramp ? 1 : 0;
        }
    }
    return file;
}

void BM_BakeShowSize(benchmark::State& state) {
    const SyncFile file = showSizedFile();
    SyncTracks tracks;
    for (auto _ : state) {
        state.PauseTiming();
        tracks.assign(file);
        state.ResumeTiming();
        tracks.bake();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BakeShowSize)->Unit(benchmark::kMillisecond);

void BM_FrameQueries(benchmark::State& state) {
    SyncTracks tracks;
    tracks.assign(showSizedFile());
    tracks.bake();
    float row = 0.0f;
    for (auto _ : state) {
        // One frame: setRow, then the values, flags and triggers the show reads.
        row += 0.37f;
        if (row > 19990.0f) {
            row = 0.0f;
        }
        tracks.setRow(row);
        float sum = 0.0f;
        for (int t = 0; t < 14; ++t) {
            sum += tracks.value(t);
        }
        bool any = false;
        for (int t = 14; t < 21; ++t) {
            any ^= tracks.triggered(t) || tracks.active(t);
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(any);
    }
}
BENCHMARK(BM_FrameQueries)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
