#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "BareLoop.h"
#include "platform/win/WinApi.h"
#include "platform/win/WinTestHooks.h"
#include "shell/Show.h"

// The ceiling of the whole show: frames per second of the bare frame loop (clear, present,
// message pump, Escape poll) at 800 x 600 on SDL's off-screen driver, and the cost of
// opening and closing the window and device.

static void BM_BareFrameLoop(benchmark::State& state) {
    try {
        GraphicsDevice graphics(Show::title, Show::width, Show::height, Show::fullScreenFormat, Show::fullScreen);
        for (auto _ : state) bareFrame(graphics.device);
        state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    } catch (const std::string& text) {
        state.SkipWithError(text.c_str());
    }
}
BENCHMARK(BM_BareFrameLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

static void BM_OpenAndCloseDevice(benchmark::State& state) {
    for (auto _ : state) {
        try {
            GraphicsDevice graphics(Show::title, Show::width, Show::height, Show::fullScreenFormat, Show::fullScreen);
            benchmark::DoNotOptimize(graphics.device);
        } catch (const std::string& text) {
            state.SkipWithError(text.c_str());
            break;
        }
    }
}
BENCHMARK(BM_OpenAndCloseDevice)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    // Off-screen unless told otherwise, and never a blocking box.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setMessageBoxSink([](const std::string& text, const std::string&) { std::fprintf(stderr, "%s\n", text.c_str()); });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
