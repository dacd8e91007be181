// What a viewer of the show notices, off-screen at 800 x 600 through the show's own code.
//
//   frame_cost_bench row ROW [FRAMES]   FRAMES frames (default 20) of one row after rehearsing
//                                       up to it: processor time a frame of all threads. Under
//                                       callgrind with LP_NUM_THREADS=0 (the driver rasterises on
//                                       the calling thread) and --toggle-collect=drawMeasuredFrames
//                                       it gives a deterministic instruction count of those frames.
//   frame_cost_bench first ROW          processor time of the row's first frame, of one after
//                                       EvictManagedResources (uploads again) and of a later one:
//                                       what first use costs (driver code compiled, uploads).
//   frame_cost_bench show [STEP]        the whole show from its first row to its last, one frame
//                                       every STEP rows (default 0.5, about 62 frames a second of
//                                       show time), each drawn and waited for: wall and processor
//                                       time a frame (p50, p99, worst after the first frame)
//                                       overall, per kind of part and per part, each kind's worst
//                                       frame over its median, and the peak resident memory of
//                                       the whole run with what is resident at its end.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ShowCapture.h"
#include "platform/gfx/BackBuffer.h"
#include "platform/gfx/TextureMemory.h"
#include "vocab/AssetNames.h"
#include "vocab/Parts.h"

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

// A field of /proc/self/status in MB (VmHWM, RssAnon, RssFile ...).
double statusMegabytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::atof(line.c_str() + field.size() + 1) / 1024.0;
    return 0;
}

// The kinds of part a viewer tells apart, by the layers the parts table gives them.
const char* kindOf(int part) {
    const PartLayers& layers = partLayers(part);
    if (layers.draws(Layer::speech)) return part == 4 ? "speech 4" : part == 5 ? "speech 5" : "speech 6";
    if (layers.draws(Layer::creditCard)) return "credits";
    if (layers.draws(Layer::endCard)) return "end card";
    if (layers.draws(Layer::scene)) return "hall";
    return "swarm";
}

struct FrameTimes {
    std::vector<double> wall, cpu;
    void add(double wallMs, double cpuMs) {
        wall.push_back(wallMs);
        cpu.push_back(cpuMs);
    }
};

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

// What the first frame of a row costs beyond a later one: processor time (all threads) of the
// row's first frame (state combinations the driver compiles, textures and buffers uploaded),
// of a frame after EvictManagedResources (uploads only) and of a frame after that.
int firstUse(double row) {
    ShowCapture capture;
    capture.rehearseTo(row - 1);
    double from = cpuSeconds();
    const auto frameCost = [&](double at) {
        capture.drawAt(at);
        finishFrame(g_device);
        const double ms = (cpuSeconds() - from) * 1e3;
        from = cpuSeconds();
        return ms;
    };
    const double cold = frameCost(row);
    g_device->EvictManagedResources();
    from = cpuSeconds();
    const double uploads = frameCost(row + 0.01);
    const double warm = frameCost(row + 0.02);
    std::printf("row %.0f (part %d), processor time: first frame %.1f ms, after eviction %.1f ms, later %.1f ms\n",
                row, capture.show().part, cold, uploads, warm);
    return 0;
}

void printTimes(const char* label, const FrameTimes& t) {
    const double p50 = percentile(t.wall, 0.5), worst = percentile(t.wall, 1.0);
    const double cpu50 = percentile(t.cpu, 0.5), cpuWorst = percentile(t.cpu, 1.0);
    std::printf("%-10s %6zu  %6.1f %6.1f %7.1f %6.2f   %6.1f %6.1f %7.1f %6.2f\n", label, t.wall.size(), p50,
                percentile(t.wall, 0.99), worst, worst / p50, cpu50, percentile(t.cpu, 0.99), cpuWorst,
                cpuWorst / cpu50);
}

int wholeShow(double step) {
    const auto startUp = Clock::now();
    const double startUpCpu = cpuSeconds();
    ShowCapture capture;
    const double startUpMs = std::chrono::duration<double>(Clock::now() - startUp).count() * 1e3;
    const double startUpCpuMs = (cpuSeconds() - startUpCpu) * 1e3;
    const double startUpPeak = statusMegabytes("VmHWM");
    const double lastRow = capture.show().tracks ? double(capture.show().tracks->rowCount()) : 0.0;
    std::map<int, FrameTimes> byPart;
    std::map<std::string, FrameTimes> byKind;
    FrameTimes all;
    double first = 0;
    for (double row = 0; row <= lastRow; row += step) {
        const auto t = Clock::now();
        const double c = cpuSeconds();
        capture.drawAt(row);
        finishFrame(g_device);
        const double ms = std::chrono::duration<double>(Clock::now() - t).count() * 1e3;
        const double cpuMs = (cpuSeconds() - c) * 1e3;
        if (row == 0) {
            first = ms;
            continue;
        }
        all.add(ms, cpuMs);
        byPart[capture.show().part].add(ms, cpuMs);
        byKind[kindOf(capture.show().part)].add(ms, cpuMs);
    }
    std::printf("start-up (in process) %.0f ms wall, %.0f ms processor; first frame %.1f ms\n", startUpMs,
                startUpCpuMs, first);
    std::printf("frames after the first, in ms: wall time (p50, p99, worst, worst/p50), then processor time of "
                "all threads (the same)\n");
    std::printf("%-10s %6s  %6s %6s %7s %6s   %6s %6s %7s %6s\n", "", "frames", "p50", "p99", "worst", "w/p50",
                "p50", "p99", "worst", "w/p50");
    printTimes("all", all);
    for (const auto& [kind, times] : byKind) printTimes(kind.c_str(), times);
    std::printf("per part:\n");
    for (const auto& [part, times] : byPart) printTimes(std::to_string(part).c_str(), times);
    std::printf("peak resident memory of the whole run: %.0f MB (%.0f MB by the end of start-up); at its end "
                "%.0f MB anonymous, %.0f MB of mapped files, %.1f MB of texels the program holds (textures the driver has no copy of)\n",
                statusMegabytes("VmHWM"), startUpPeak, statusMegabytes("RssAnon"), statusMegabytes("RssFile"),
                double(textureMemory::bytesInUse()) / 1048576.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path show = std::filesystem::path(VELMORA_BINARY_DIR) / "show";
    if (!std::filesystem::exists(show / assetnames::archive)) {
        std::fprintf(stderr, "frame_cost_bench: generate the default show first (cmake --build build --target show-data)\n");
        return 1;
    }
    std::filesystem::current_path(show);
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "row" && argc > 2) return oneRow(std::atof(argv[2]), argc > 3 ? std::atoi(argv[3]) : 20);
        if (mode == "first" && argc > 2) return firstUse(std::atof(argv[2]));
        if (mode == "show") return wholeShow(argc > 2 ? std::atof(argv[2]) : 0.5);
    } catch (const std::string& text) {
        std::fprintf(stderr, "frame_cost_bench: %s\n", text.c_str());
        return 1;
    }
    std::fprintf(stderr, "usage: frame_cost_bench row ROW [FRAMES] | show [STEP] | first ROW\n");
    return 2;
}
