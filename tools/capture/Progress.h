#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Progress of a long capture on standard error: frames done, percent, frames a second and
// time left. On a terminal the line is rewritten in place at most a few times a second;
// into a file or pipe a whole line goes out every few seconds, so logs stay short.
class Progress {
public:
    using Clock = std::function<double()>;  // seconds, monotonic
    using Sink = std::function<void(const std::string&)>;

    Progress(std::int64_t total, bool terminal, Sink sink, Clock clock);
    // Writes to standard error, in place when it is a terminal.
    explicit Progress(std::int64_t total);

    void update(std::int64_t done);
    // The last state, always shown, ending the line.
    void finish(std::int64_t done);

    // "frame 120/5400 (2%), 14.3 frames/s, 6:10 left"; before any rate is known the time
    // left reads "--:--".
    static std::string line(std::int64_t done, std::int64_t total, double elapsedSeconds);

    static constexpr double kTerminalInterval = 0.25;
    static constexpr double kLogInterval = 5.0;

private:
    void show(std::int64_t done, bool last);

    std::int64_t total_;
    bool terminal_;
    Sink sink_;
    Clock clock_;
    double start_;
    double lastShown_ = -1e300;
    std::size_t lastWidth_ = 0;
};
