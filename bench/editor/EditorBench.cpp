// The editor's edits on a show-sized text (21 tracks × 24000 rows, a key every 48 rows): a key
// typed, and the whole grid cut and pasted back, each one undo step written at once (target:
// a key well under 50 ms, the whole grid under 1 s).
#include "editor/SyncDocument.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string showSizedText() {
    std::string text = "rows 24000\n";
    for (int t = 0; t < 21; ++t) {
        text += "track " + std::to_string(t) + "\n";
        for (int r = 0; r < 24000; r += 48) text += "  " + std::to_string(r) + " " + std::to_string(r % 97) + (r % 96 ? " ramp\n" : "\n");
    }
    return text;
}

void typeAKey(benchmark::State& state) {
    SyncDocument doc(showSizedText(), "bench");
    int value = 0;
    for (auto _ : state) doc.setKey(10, 12001, ++value % 1000);
}
BENCHMARK(typeAKey)->Unit(benchmark::kMillisecond);

void cutAndPasteTheWholeGrid(benchmark::State& state) {
    SyncDocument doc(showSizedText(), "bench");
    const SyncDocument::Block all{0, 20, 0, 23999};
    for (auto _ : state) {
        const SyncDocument::Clip clip = doc.copy(all);
        doc.cut(all);
        doc.paste(clip, 0, 0);
    }
}
BENCHMARK(cutAndPasteTheWholeGrid)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
