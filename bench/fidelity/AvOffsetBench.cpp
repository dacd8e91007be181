// How far the show's clock (MusicPlayer::time, what the picture follows) is from the sound
// being heard. A private PulseAudio server with a null sink plays a click track through the
// show's music player (SDL's pulseaudio driver); parec records the sink's monitor, and each
// click's onset in the recording, timed by when its samples arrive, is compared with the
// moment the clock reached that click. offset_ms = clock time − heard time: negative means the
// picture runs ahead of the sound. Needs pulseaudio and parec (pulseaudio-utils); run it on
// an otherwise quiet machine.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "OggFixture.h"
#include "audio/MusicPlayer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr long kRate = 44100;
constexpr double kFirstClick = 1.0;
constexpr double kClickEvery = 0.5;
constexpr int kClicks = 16;

pid_t spawn(const std::vector<std::string>& args, int stdoutFd = -1) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    const int devNull = open("/dev/null", O_WRONLY);
    posix_spawn_file_actions_adddup2(&actions, devNull, 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(devNull);
    return pid;
}

void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// Clicks: 3 ms of a 3 kHz tone every half second from the first second on, silence between.
std::vector<unsigned char> clickTrack() {
    const std::size_t frames = static_cast<std::size_t>((kFirstClick + kClicks * kClickEvery + 1.0) * kRate);
    std::vector<float> samples(frames * 2, 0.0f);
    for (int k = 0; k < kClicks; ++k) {
        const auto start = static_cast<std::size_t>(std::lround((kFirstClick + k * kClickEvery) * kRate));
        for (std::size_t i = 0; i < kRate * 3 / 1000; ++i) {
            const float v = 0.8f * static_cast<float>(std::sin(2.0 * 3.141592653589793 * 3000.0 * i / kRate));
            samples[2 * (start + i)] = samples[2 * (start + i) + 1] = v;
        }
    }
    return oggfixture::encode(kRate, 2, samples, 0.9f);
}

// What parec delivers, with the moment each block arrived.
struct Recording {
    std::mutex lock;
    std::vector<double> onsets;  // heard times of click onsets, seconds on Clock
    std::atomic<bool> done{false};
};

void record(int fd, Recording& rec, Clock::time_point origin) {
    std::vector<std::int16_t> block(4096);
    std::uint64_t frames = 0;
    std::uint64_t quietFrames = kRate;  // a click needs silence before it
    while (!rec.done) {
        const ssize_t n = read(fd, block.data(), block.size() * 2);
        if (n <= 0) break;
        const double arrived = std::chrono::duration<double>(Clock::now() - origin).count();
        const std::size_t got = static_cast<std::size_t>(n) / 4;
        for (std::size_t i = 0; i < got; ++i) {
            const int v = std::abs(static_cast<int>(block[2 * i]));
            if (v > 6000 && quietFrames > static_cast<std::uint64_t>(kRate / 10)) {
                std::lock_guard<std::mutex> guard(rec.lock);
                rec.onsets.push_back(arrived - static_cast<double>(got - i) / kRate);
            }
            quietFrames = v > 600 ? 0 : quietFrames + 1;
        }
        frames += got;
    }
}

void BM_AvOffset(benchmark::State& state) {
    char pattern[] = "/tmp/velmora-av-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    const fs::path dir = pattern;
    fs::create_directories(dir / "run");
    chmod((dir / "run").c_str(), 0700);
    fs::create_directories(dir / "data");
    oggfixture::writeFile((dir / "data" / "clicks.ogg").string(), clickTrack());
    setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
    setenv("SDL_AUDIODRIVER", "pulseaudio", 1);

    const pid_t server = spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--log-target=stderr",
                                "--load=module-null-sink sink_name=velmora_av",
                                "--load=module-native-protocol-unix"});
    for (int i = 0; i < 200 && !fs::exists(dir / "run" / "pulse" / "native"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    if (server <= 0 || !fs::exists(dir / "run" / "pulse" / "native")) {
        stop(server);
        fs::remove_all(dir);
        state.SkipWithError("could not start pulseaudio");
        return;
    }
    int pipeFds[2];
    if (pipe(pipeFds) != 0) std::abort();
    const pid_t recorder = spawn({"parec", "-d", "velmora_av.monitor", "--raw", "--format=s16le", "--rate=44100",
                                  "--channels=2", "--latency-msec=2"},
                                 pipeFds[1]);
    close(pipeFds[1]);
    const Clock::time_point origin = Clock::now();
    Recording rec;
    std::thread reader(record, pipeFds[0], std::ref(rec), origin);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the recording runs

    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    std::vector<double> clockTimes(kClicks, -1.0);
    for (auto _ : state) {
        MusicPlayer player(nullptr);
        player.load("clicks.ogg", 0.0);
        player.play();
        int next = 0;
        while (next < kClicks) {
            const double t = player.time();
            const double now = std::chrono::duration<double>(Clock::now() - origin).count();
            while (next < kClicks && t >= kFirstClick + next * kClickEvery) clockTimes[next++] = now;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
    }
    fs::current_path(previous);
    rec.done = true;
    stop(recorder);
    reader.join();
    close(pipeFds[0]);
    stop(server);
    fs::remove_all(dir);

    std::vector<double> offsets;
    {
        std::lock_guard<std::mutex> guard(rec.lock);
        if (rec.onsets.size() != static_cast<std::size_t>(kClicks)) {
            state.SkipWithError(("heard " + std::to_string(rec.onsets.size()) + " clicks of " +
                                 std::to_string(kClicks)).c_str());
            return;
        }
        for (int k = 0; k < kClicks; ++k) offsets.push_back((clockTimes[k] - rec.onsets[k]) * 1000.0);
    }
    std::sort(offsets.begin(), offsets.end());
    state.counters["offset_ms"] = offsets[offsets.size() / 2];
    state.counters["min_ms"] = offsets.front();
    state.counters["max_ms"] = offsets.back();
}

}  // namespace

BENCHMARK(BM_AvOffset)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
