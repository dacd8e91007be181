#include "VideoCapture.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "Progress.h"
#include "ShowCapture.h"
#include "VideoWriter.h"
#include "platform/sound/VorbisDecoder.h"
#include "vocab/ShowTiming.h"

namespace {

volatile std::sig_atomic_t stopSignal = 0;
// The temporary file, for a second signal to remove before the process ends.
char partPath[4096] = {};

void requestStop(int signal) {
    if (stopSignal == 0) {
        stopSignal = signal;
        return;
    }
    if (partPath[0] != '\0') unlink(partPath);
    ::signal(signal, SIG_DFL);
    raise(signal);
}

// SIGINT and SIGTERM ask for a stop after the current frame; a second one ends the process
// at once, removing the unfinished file.
class StopOnSignals {
public:
    StopOnSignals() {
        stopSignal = 0;
        partPath[0] = '\0';
        struct sigaction action {};
        action.sa_handler = requestStop;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &oldInt_);
        sigaction(SIGTERM, &action, &oldTerm_);
    }
    ~StopOnSignals() {
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
        partPath[0] = '\0';
    }
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;

    static int signal() { return stopSignal; }
    // Set while this is the only thread (before the show starts the driver's); cleared once
    // the file has its final name.
    static void removeOnSecondSignal(const std::string& path) {
        const std::size_t n = std::min(path.size(), sizeof partPath - 1);
        std::memcpy(partPath, path.data(), n);
        partPath[n] = '\0';
    }
    static void keepFile() { partPath[0] = '\0'; }

private:
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
};

// The temporary file beside the output, removed unless it became the output.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& path) : path_(path + "." + std::to_string(getpid()) + ".part") {}
    ~TemporaryFile() {
        if (!path_.empty()) std::remove(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& path() const { return path_; }

    // Gives the file its final name; without `replace`, an existing file there is kept and
    // this fails, even one that appeared while the video was made.
    void renameTo(const std::string& target, bool replace) {
        const int flags = replace ? 0 : RENAME_NOREPLACE;
        if (renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(), flags) != 0) {
            const int error = errno;
            if (error == EEXIST) throw target + " exists now; nothing replaced (add --force to replace it)";
            throw "cannot rename " + path_ + " to " + target + ": " + std::strerror(error);
        }
        path_.clear();
    }

private:
    std::string path_;
};

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

}  // namespace

VideoStretch videoStretch(const VideoOptions& options, double musicSeconds) {
    VideoStretch stretch;
    if (options.from && options.to) {
        stretch.fromSeconds = options.from->seconds();
        stretch.toSeconds = options.to->seconds();
    } else {
        stretch.toSeconds = musicSeconds + kEndCardSeconds;
    }
    stretch.frames = options.rate.framesWithin(stretch.toSeconds - stretch.fromSeconds);
    if (stretch.frames <= 0) throw std::string("the range holds no frame: --to must come after --from");
    return stretch;
}

int captureVideo(const VideoOptions& options) {
    std::string error;
    const auto container = containerOf(options.path, &error);
    if (!container) throw error;
    if (std::filesystem::is_directory(options.path)) throw options.path + " is a folder";
    if (std::filesystem::exists(options.path) && !options.force)
        throw options.path + " exists; add --force to replace it";

    // Our own handlers, not SDL's, decide what an interrupt does.
    setenv("SDL_NO_SIGNAL_HANDLERS", "1", 1);
    const StopOnSignals stop;
    TemporaryFile temporary(options.path);
    StopOnSignals::removeOnSecondSignal(temporary.path());
    // The device renders at the video's size, so frames need no scaling.
    ShowCapture capture(options.size.width, options.size.height);
    const VideoStretch stretch = videoStretch(options, musicSeconds());
    const FrameRate rate = options.rate;
    const auto musicFrames = static_cast<std::uint64_t>(
        std::llround(double(stretch.frames) * double(rate.den) * VorbisDecoder::kOutputRate / double(rate.num)));

    VideoWriter writer({temporary.path(), *container, options.size, rate}, musicCut(stretch.fromSeconds, musicFrames));
    std::optional<Progress> progress;
    if (!options.quiet) progress.emplace(stretch.frames);

    RgbaImage frame;
    std::int64_t done = 0;
    while (done < stretch.frames && StopOnSignals::signal() == 0) {
        capture.frameInto(timing::secondsToRow(stretch.fromSeconds + rate.secondsOf(done)), frame);
        writer.write(frame);
        ++done;
        if (progress) progress->update(done);
    }
    if (done == 0) throw std::string("stopped before the first frame; nothing written");
    writer.finish();
    if (progress) progress->finish(done);
    StopOnSignals::keepFile();
    temporary.renameTo(options.path, options.force);

    const double seconds = rate.secondsOf(done);
    if (StopOnSignals::signal() != 0) {
        std::fprintf(stderr, "stopped: %s holds the first %lld frames (%s)\n", options.path.c_str(),
                     static_cast<long long>(done), secondsText(seconds).c_str());
        return 128 + StopOnSignals::signal();
    }
    if (!options.quiet)
        std::fprintf(stderr, "wrote %s: %lld frames at %s frames/s (%s)\n", options.path.c_str(),
                     static_cast<long long>(done), rate.text().c_str(), secondsText(seconds).c_str());
    return 0;
}
