// The whole show rendered off-screen at 800 x 600, beside the bare clear-and-present loop:
// frames per second over a representative set of rows, start-up from process start to the
// first show frame and split into its parts, and peak resident memory. Run it from anywhere:
// it plays the generated default show.
//   build/bench/show/show_bench [seconds per measurement, default 1] [row ...]
// Rows given after the seconds replace the representative set (to look at one part closely).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../window/BareLoop.h"
#include "ShowCapture.h"
#include "shell/ImagePreDecoder.h"
#include "assets/ArchiveSettings.h"
#include "assets/SceneLoader.h"
#include "platform/gfx/BackBuffer.h"
#include "platform/gfx/OffscreenDevice.h"
#include "platform/sound/bass.h"
#include "rar/RarExtract.h"
#include "shell/ShowImages.h"
#include "vocab/AssetNames.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Processor time of every thread of the process (the GL driver renders on threads of its
// own) per frame: steadier than the frame rate on a busy machine.
double lastCpuMsPerFrame = 0;

template <class Frame>
double framesPerSecond(double seconds, Frame frame) {
    frame();  // first use creates device resources
    int frames = 0;
    const double cpuStart = cpuSeconds();
    const auto start = Clock::now();
    while (since(start) < seconds) {
        frame();
        ++frames;
    }
    lastCpuMsPerFrame = (cpuSeconds() - cpuStart) * 1e3 / frames;
    return frames / since(start);
}

// The show's own window and device, as the bare loop of the window benchmark runs them.
double bareLoop(double seconds) {
    GraphicsDevice graphics(Show::title, Show::width, Show::height, Show::fullScreenFormat, Show::fullScreen);
    return framesPerSecond(seconds, [&] { bareFrame(graphics.device); });
}

// The names the show opens at start-up, in its order (the scene pulls in its own files).
std::vector<std::string> startUpFiles() {
    std::vector<std::string> names{assetnames::loadingImage, assetnames::music};
    for (const char* photo : assetnames::photos) names.emplace_back(photo);
    for (const char* credit : assetnames::credits) names.emplace_back(credit);
    for (const char* n : {assetnames::qualityCard, assetnames::whiteCard, assetnames::endCard, assetnames::dadSpeech,
                          assetnames::sonSpeech, assetnames::dadSpeaks, assetnames::sonSpeaks})
        names.emplace_back(n);
    return names;
}

// The work of start-up, part by part, each on this one thread: in the show the archive and
// the image decoding run on a second thread beside the window and device start-up.
void startUpParts() {
    // Archive: every file of the start-up read out of rizoda.ra by the reader itself (PackFS
    // would start its read-ahead and decode the images on the second thread).
    struct File {
        unsigned char* data = nullptr;
        std::uint32_t size = 0;
    };
    std::vector<File> files;
    auto start = Clock::now();
    for (const std::string& name : startUpFiles()) {
        File f;
        rar::extractMember(ArchiveSettings::archiveName, name.c_str(), ArchiveSettings::password(), &f.data, &f.size);
        files.push_back(f);
    }
    const double archive = since(start);

    // Image decoding into textures, on a device of its own.
    double images = 0, audio = 0;
    {
        OffscreenDevice offscreen;
        start = Clock::now();
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (i == 1 || files[i].data == nullptr) continue;  // the music
            IDirect3DTexture9* texture = nullptr;
            D3DXCreateTextureFromFileInMemory(offscreen.device(), files[i].data, files[i].size, &texture);
            if (texture != nullptr) texture->Release();
        }
        images = since(start);
        // Audio: output start and the music stream.
        start = Clock::now();
        if (BASS_Init(1, 44100, 0, nullptr, nullptr) && files[1].data != nullptr) {
            const HSTREAM stream = BASS_StreamCreateFile(TRUE, files[1].data, 0, files[1].size, BASS_STREAM_PRESCAN);
            BASS_StreamFree(stream);
        }
        audio = since(start);
        BASS_Free();
        // The scene with its meshes, materials and textures, archive reads included (the first
        // PackFS open: its read-ahead starts here).
        g_device = offscreen.device();
        const ImagePreDecoder preDecoder;  // as the show connects it
        start = Clock::now();
        {
            SceneLoader scenes;
            scenes.get(assetnames::scene);
        }
        const double scene = since(start);
        g_device = nullptr;
        std::printf("start-up work on one thread: archive %.1f ms, image decoding %.1f ms, scene %.1f ms, "
                    "audio %.1f ms\n",
                    archive * 1e3, images * 1e3, scene * 1e3, audio * 1e3);
    }
    for (File& f : files) std::free(f.data);
}

double monotonicMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

extern "C" char** environ;

// One run of `velmora-capture --rows 0` as a fresh process in the show folder, timed from just
// before it is spawned to the moment it presented its first show frame (it reports the
// monotonic clock then). Loading the program and its libraries counts. Returns false when the
// run failed; peakMegabytes is the child's peak resident memory.
bool timeProcessStart(double& milliseconds, double& peakMegabytes) {
    char out[] = "/tmp/velmora-start-XXXXXX";
    if (mkdtemp(out) == nullptr) return false;
    const std::string tool = std::string(VELMORA_BINARY_DIR) + "/tools/capture/velmora-capture";
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args{tool, "--rows", "0", "--out", out};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const double start = monotonicMilliseconds();
    const int spawned = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; spawned == 0 && (n = read(fds[0], buffer, sizeof buffer)) != 0;)
        if (n > 0) text.append(buffer, std::size_t(n));
    close(fds[0]);
    int status = 0;
    rusage usage{};
    const bool exited = spawned == 0 && wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) &&
                        WEXITSTATUS(status) == 0;
    std::filesystem::remove_all(out);
    const std::size_t at = text.find("(monotonic ");
    if (!exited || at == std::string::npos) {
        std::fprintf(stderr, "show_bench: %s failed:\n%s\n", tool.c_str(), text.c_str());
        return false;
    }
    milliseconds = std::atof(text.c_str() + at + 11) - start;
    peakMegabytes = usage.ru_maxrss / 1024.0;
    return true;
}

// Several fresh processes; the median is the figure, the spread shows the machine's noise.
void processStartUp() {
    setenv("VELMORA_REPORT_FIRST_FRAME", "1", 1);
    std::vector<double> times;
    double peak = 0;
    for (int run = 0; run < 7; ++run) {
        double ms = 0, mb = 0;
        if (!timeProcessStart(ms, mb)) return;
        times.push_back(ms);
        peak = std::max(peak, mb);
    }
    unsetenv("VELMORA_REPORT_FIRST_FRAME");
    std::sort(times.begin(), times.end());
    std::printf("process start to the first show frame (velmora-capture, %zu runs): median %.0f ms, "
                "fastest %.0f, slowest %.0f (target < 500); its peak resident memory %.0f MB\n",
                times.size(), times[times.size() / 2], times.front(), times.back(), peak);
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::filesystem::path show = std::filesystem::path(VELMORA_BINARY_DIR) / "show";
    if (!std::filesystem::exists(show / assetnames::archive)) {
        std::fprintf(stderr, "show_bench: generate the default show first (cmake --build build --target show-data)\n");
        return 1;
    }
    std::filesystem::current_path(show);
    try {
        const double bare = bareLoop(seconds);
        std::printf("bare loop (clear, present): %.0f frames/s, %.2f ms processor time a frame\n", bare,
                    lastCpuMsPerFrame);

        processStartUp();
        startUpParts();
        ShowCapture capture;

        // Swarm only, scene parts, speech scenes, rods only, credits, the end card.
        std::vector<double> rows{100, 500, 1000, 1500, 2000, 2400, 2800, 3200, 3600, 4300, 4700, 5200};
        if (argc > 2) rows.assign(argc - 2, 0.0);
        for (int i = 2; i < argc; ++i) rows[std::size_t(i - 2)] = std::atof(argv[i]);
        std::vector<double> rates;
        for (double row : rows) {
            capture.rehearseTo(row);
            const double fps = framesPerSecond(seconds, [&] {
                capture.drawAt(row);
                finishFrame(g_device);
            });
            rates.push_back(fps);
            std::printf("row %5.0f: %6.0f frames/s (%.2f of the bare loop), %5.2f ms processor time a frame\n", row, fps,
                        fps / bare, lastCpuMsPerFrame);
        }
        std::sort(rates.begin(), rates.end());
        const std::size_t mid = rates.size() / 2;
        const double median = rates.size() % 2 ? rates[mid] : (rates[mid - 1] + rates[mid]) / 2;
        std::printf("median over the rows: %.0f frames/s = %.2f of the bare loop (target >= 0.33)\n", median,
                    median / bare);
    } catch (const std::string& text) {
        std::fprintf(stderr, "show_bench: %s\n", text.c_str());
        return 1;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory: %.0f MB (target < 256)\n", usage.ru_maxrss / 1024.0);
    return 0;
}
