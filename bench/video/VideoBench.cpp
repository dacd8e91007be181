// The whole show as a video (800 x 600, 30 frames a second, H.264 in MP4) as a multiple of
// real time, beside the PNG frames and WAV of the same stretch made in the same run, both by
// velmora-capture processes as a user runs them. Processor time a frame (every thread of the
// process: the GL driver and the encoder run threads of their own) and the load average stand
// beside the wall time, which other work on the machine disturbs.
//   build/bench/video/video_bench [SECONDS]    only the first SECONDS of the show
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FrameSize.h"
#include "ShowCapture.h"
#include "VideoCapture.h"
#include "vocab/ShowTiming.h"
#include "vocab/AssetNames.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Measure {
    double wall = 0;
    double cpu = 0;
};

// Runs the tool in the show folder and waits for it; throws when it fails.
Measure runTool(const std::vector<std::string>& arguments) {
    std::vector<std::string> args{VELMORA_CAPTURE_TOOL};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    // Its progress lines would bury the report.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::string("cannot start ") + VELMORA_CAPTURE_TOOL;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Measure m;
    m.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw "velmora-capture " + arguments[0] + " failed";
    return m;
}

std::string loadAverage() {
    double load[3] = {};
    if (getloadavg(load, 3) != 3) return "unknown";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

void report(const char* what, const Measure& m, double showSeconds, std::int64_t frames) {
    std::printf("%s: %.1f s wall = %.2f x real time, %.1f frames/s, %.1f ms processor time a frame\n", what, m.wall,
                showSeconds / m.wall, double(frames) / m.wall, m.cpu * 1e3 / double(frames));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path show = fs::path(VELMORA_BINARY_DIR) / "show";
    if (!fs::exists(show / assetnames::archive)) {
        std::fprintf(stderr, "video_bench: generate the default show first (cmake --build build --target show-data)\n");
        return 1;
    }
    char pattern[] = "/tmp/velmora-video-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    const fs::path work = pattern;
    try {
        fs::current_path(show);
        VideoOptions options;
        if (argc > 1) {
            options.from = Position::parse("0");
            options.to = Position::parse(std::string(argv[1]) + "s");
            if (!options.to) throw std::string("the argument is a number of seconds");
        }
        const VideoStretch stretch = videoStretch(options, musicSeconds());
        const double seconds = stretch.toSeconds - stretch.fromSeconds;
        const std::string to = std::to_string(stretch.toSeconds) + "s";
        std::vector<std::string> range = options.to ? std::vector<std::string>{"--from", "0", "--to", to}
                                                    : std::vector<std::string>{"--all"};
        std::printf("%s: %.1f s of show, %lld frames at 30 frames/s; load average %s\n",
                    options.to ? "the first seconds" : "the whole show", seconds, static_cast<long long>(stretch.frames),
                    loadAverage().c_str());

        const fs::path video = work / "show.mp4";
        std::vector<std::string> args{"--video", video.string(), "--fps", "30", "--quiet"};
        args.insert(args.end(), range.begin(), range.end());
        report("video 800x600 H.264/AAC .mp4 (--video)", runTool(args), seconds, stretch.frames);
        std::printf("  file: %.1f MB; load average %s\n", double(fs::file_size(video)) / 1e6, loadAverage().c_str());

        // The same frames through the PNG path: rows from 0 to the stretch's end.
        const std::string endRow = std::to_string(timing::secondsToRow(stretch.toSeconds));
        const Measure png = runTool({"--range", "0", endRow, "--fps", "30", "--out", (work / "png").string()});
        report("PNG frames and WAV (--range)", png, seconds, stretch.frames);
        std::printf("  load average %s\n", loadAverage().c_str());

        if (canRenderAt(FrameSize{1280, 720})) {
            args = {"--video", (work / "show720.mp4").string(), "--size", "1280x720", "--fps", "30", "--quiet"};
            args.insert(args.end(), range.begin(), range.end());
            report("video 1280x720 H.264/AAC .mp4", runTool(args), seconds, stretch.frames);
        } else {
            std::printf("video 1280x720: not measured, the show renders only at 800x600 for now\n");
        }
    } catch (const std::string& text) {
        std::fprintf(stderr, "video_bench: %s\n", text.c_str());
        fs::remove_all(work);
        return 1;
    }
    fs::remove_all(work);
    return 0;
}
