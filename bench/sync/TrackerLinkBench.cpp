// The show's frame rate beside trackers of every temper: none, one that answers, one stopped
// with SIGSTOP, and one that takes connections but never answers. Each frame offers a new row
// (TrackerLink::notify, as the frame loop does) and then does 10 ms of other work, so a link
// that never waits keeps about 100 frames a second. `worst_notify_ms` is the longest one
// notify took in the run.
#include <benchmark/benchmark.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/win/CrossProcessGlue.h"
#include "platform/win/CrossProcessWindows.h"
#include "sync/TrackerLink.h"
#include "sync/TrackerMessages.h"

namespace {

enum class Tracker { None, Answering, Stopped, Silent };

// A tracker window in a child process; it ends with the object.
class TrackerProcess {
public:
    explicit TrackerProcess(Tracker kind) {
        if (kind == Tracker::None) return;
        int ready[2];
        if (pipe(ready) != 0) std::abort();
        pid_ = fork();
        if (pid_ == 0) {
            CrossProcessWindows windows;
            windows.publish(&windows, trackerWindowName, trackerWindowName,
                            [](unsigned, std::uintptr_t, std::intptr_t) { return std::intptr_t{0}; });
            const char c = 1;
            (void)!write(ready[1], &c, 1);
            for (;;) {
                if (kind == Tracker::Answering) {
                    std::vector<pollfd> fds;
                    for (const int fd : windows.descriptors()) fds.push_back({fd, POLLIN, 0});
                    poll(fds.data(), fds.size(), 100);
                    windows.serviceRequests();
                } else {
                    pause();
                }
            }
        }
        char c = 0;
        if (read(ready[0], &c, 1) != 1) std::abort();
        close(ready[0]);
        close(ready[1]);
        if (kind == Tracker::Stopped) kill(pid_, SIGSTOP);
    }
    ~TrackerProcess() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_ = -1;
};

void FramesBesideTracker(benchmark::State& state) {
    const auto kind = static_cast<Tracker>(state.range(0));
    TrackerProcess tracker(kind);
    TrackerLink link;
    int row = 0;
    double worst = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        link.notify(row++);
        worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the rest of the frame
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["worst_notify_ms"] = worst;
}

BENCHMARK(FramesBesideTracker)
    ->ArgName("none0_answering1_stopped2_silent3")
    ->DenseRange(0, 3)
    ->Iterations(300)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // A window folder of this run's own, so no show or tracker of the user takes part.
    std::string folder = (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) return 1;
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    setCrossProcessHooks(standardCrossProcessHooks());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(folder);
    return 0;
}
