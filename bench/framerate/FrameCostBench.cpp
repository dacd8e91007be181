// What a viewer of the show notices, off-screen at 800 x 600 through the show's own code.
//
//   frame_cost_bench row ROW [FRAMES]   FRAMES frames (default 20) of one row after rehearsing
//                                       up to it: processor time a frame of all threads. Under
//                                       callgrind with LP_NUM_THREADS=0 (the driver rasterises on
//                                       the calling thread) and --toggle-collect=drawMeasuredFrames
//                                       it gives a deterministic instruction count of those frames.
//   frame_cost_bench show [STEP]        the whole show from its first row to its last, one frame
//                                       every STEP rows (default 0.5, about 62 frames a second of
//                                       show time), each drawn and waited for: frame time
//                                       percentiles per part and overall, the worst frame after
//                                       the first, and the peak resident memory of the whole run.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ShowCapture.h"
#include "platform/gfx/BackBuffer.h"

namespace {

using Clock = std::chrono::steady_clock;

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void drawFrames(ShowCapture& capture, double row, int frames) {
    for (int i = 0; i < frames; ++i) {
        capture.drawAt(row);
        finishFrame(g_device);
    }
}

// Not inlined: callgrind's --toggle-collect names them. The first frame of a row (textures
// uploaded, the driver's code for new state combinations compiled) is drawn by the other, so
// that instruction counts hold the measured frames alone.
[[gnu::noinline]] void drawMeasuredFrames(ShowCapture& capture, double row, int frames) { drawFrames(capture, row, frames); }
[[gnu::noinline]] void drawFirstFrame(ShowCapture& capture, double row) { drawFrames(capture, row, 1); }

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5))];
}

int oneRow(double row, int frames) {
    ShowCapture capture;
    capture.rehearseTo(row);
    drawFirstFrame(capture, row);
    const double cpu = cpuSeconds();
    const auto start = Clock::now();
    drawMeasuredFrames(capture, row, frames);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("row %.0f (part %d): %.2f ms processor time a frame, %.1f frames/s, peak %.0f MB\n", row,
                capture.show().part, (cpuSeconds() - cpu) * 1e3 / frames, frames / wall, peakMegabytes());
    return 0;
}

int wholeShow(double step) {
    const auto startUp = Clock::now();
    ShowCapture capture;
    const double startUpMs = std::chrono::duration<double>(Clock::now() - startUp).count() * 1e3;
    const double lastRow = capture.show().tracks ? double(capture.show().tracks->rowCount()) : 0.0;
    std::map<int, std::vector<double>> byPart;
    std::vector<double> all;
    double first = 0;
    for (double row = 0; row <= lastRow; row += step) {
        const auto t = Clock::now();
        capture.drawAt(row);
        finishFrame(g_device);
        const double ms = std::chrono::duration<double>(Clock::now() - t).count() * 1e3;
        if (row == 0) {
            first = ms;
            continue;
        }
        all.push_back(ms);
        byPart[capture.show().part].push_back(ms);
    }
    std::printf("start-up (in process) %.0f ms, first frame %.1f ms; %zu frames after it: p50 %.1f ms, p99 %.1f ms, "
                "worst %.1f ms\n",
                startUpMs, first, all.size(), percentile(all, 0.5), percentile(all, 0.99), percentile(all, 1.0));
    std::printf("part  frames  p50 ms  p99 ms  worst ms  worst/p50\n");
    for (const auto& [part, times] : byPart) {
        const double p50 = percentile(times, 0.5), worst = percentile(times, 1.0);
        std::printf("%4d  %6zu  %6.1f  %6.1f  %8.1f  %9.2f\n", part, times.size(), p50, percentile(times, 0.99), worst,
                    worst / p50);
    }
    std::printf("peak resident memory of the whole run: %.0f MB\n", peakMegabytes());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path show = std::filesystem::path(VELMORA_BINARY_DIR) / "show";
    if (!std::filesystem::exists(show / "rizoda.ra")) {
        std::fprintf(stderr, "frame_cost_bench: generate the default show first (cmake --build build --target show-data)\n");
        return 1;
    }
    std::filesystem::current_path(show);
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "row" && argc > 2) return oneRow(std::atof(argv[2]), argc > 3 ? std::atoi(argv[3]) : 20);
        if (mode == "show") return wholeShow(argc > 2 ? std::atof(argv[2]) : 0.5);
    } catch (const std::string& text) {
        std::fprintf(stderr, "frame_cost_bench: %s\n", text.c_str());
        return 1;
    }
    std::fprintf(stderr, "usage: frame_cost_bench row ROW [FRAMES] | show [STEP]\n");
    return 2;
}
