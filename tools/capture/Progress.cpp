/*
 * Formats and throttles progress lines for a long capture. update reads the clock and shows a line
 * only once the interval since the last shown one has passed, 0.25 s on a terminal and 5 s
 * otherwise; finish always shows. show builds the text with the static line and hands it to the
 * sink, on a terminal as a carriage-return rewrite padded over the previous line, elsewhere as a
 * whole line.
 */
#include "Progress.h"

#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace {

double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

std::string clockText(double seconds) {
    // Rounds to whole seconds first; hours appear only from 3600 s: 3725 s gives 1:02:05, 370 s
    // gives 6:10.
    const auto s = static_cast<long long>(std::llround(seconds));
    char text[32];
    if (s >= 3600) std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    return text;
}

}  // namespace

Progress::Progress(std::int64_t total, bool terminal, Sink sink, Clock clock)
    : total_(total), terminal_(terminal), sink_(std::move(sink)), clock_(std::move(clock)), start_(clock_()) {}

Progress::Progress(std::int64_t total)
    : Progress(
          total, isatty(STDERR_FILENO) != 0,
          [](const std::string& text) {
              std::fputs(text.c_str(), stderr);
              std::fflush(stderr);
          },
          monotonicSeconds) {}

std::string Progress::line(std::int64_t done, std::int64_t total, double elapsedSeconds) {
    // With no total the percent reads 100 instead of dividing by zero.
    const int percent = total > 0 ? int(done * 100 / total) : 100;
    const double rate = elapsedSeconds > 0.0 ? double(done) / elapsedSeconds : 0.0;
    // Time left is the frames remaining over the average rate since the start: 120 of 5400 done in
    // 8.4 s is 14.3 frames/s, so 5280 frames take about 370 s, shown as 6:10.
    const std::string left = rate > 0.0 ? clockText(double(total - done) / rate) : "--:--";
    char text[128];
    std::snprintf(text, sizeof text, "frame %lld/%lld (%d%%), %.1f frames/s, %s left", static_cast<long long>(done),
                  static_cast<long long>(total), percent, rate, left.c_str());
    return text;
}

void Progress::update(std::int64_t done) {
    const double now = clock_();
    // lastShown_ starts at -1e300, so the first update always shows.
    if (now - lastShown_ < (terminal_ ? kTerminalInterval : kLogInterval)) return;
    lastShown_ = now;
    show(done, false);
}

void Progress::finish(std::int64_t done) { show(done, true); }

void Progress::show(std::int64_t done, bool last) {
    std::string text = line(done, total_, clock_() - start_);
    if (terminal_) {
        // Blanks over the rest of a longer previous line.
        const std::size_t width = text.size();
        // Example: after a 60-character line, a 55-character one gets 5 spaces.
        if (width < lastWidth_) text.append(lastWidth_ - width, ' ');
        lastWidth_ = width;
        // Only the last line ends with a newline, so the earlier ones keep being overwritten.
        sink_("\r" + text + (last ? "\n" : ""));
    } else {
        sink_(text + "\n");
    }
}
