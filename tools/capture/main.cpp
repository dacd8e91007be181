// velmora-capture: renders the show of the current folder off-screen, frame by frame.
//   velmora-capture --rows R1,R2,... --out DIR       DIR/row-R.png for each row R as given
//   velmora-capture --range A B --fps F --out DIR    DIR/frame-000000.png ... and DIR/music.wav
//   velmora-capture --video FILE [--all | --from P --to P] [--size WxH] [--fps F] [--force] [--quiet]
//                                                    one video file with the music (VideoCapture.h)
// With VELMORA_REPORT_FIRST_FRAME set, it also tells when the show's first frame was presented.
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "FrameRate.h"
#include "FrameSize.h"
#include "ShowCapture.h"
#include "VideoCapture.h"
#include "platform/gfx/Image.h"

namespace {

int fail(const std::string& text) {
    std::fprintf(stderr, "velmora-capture: %s\n", text.c_str());
    return 2;
}

int usage() {
    std::fprintf(stderr,
                 "usage: velmora-capture --rows R1,R2,... --out DIR\n"
                 "       velmora-capture --range A B --fps F --out DIR\n"
                 "       velmora-capture --video FILE [--all | --from POS --to POS] [--size WxH] [--fps F]\n"
                 "                       [--force] [--quiet]\n"
                 "Run it in a show folder (one that holds rizoda.ra or data/). Rows are tracker rows\n"
                 "(12 a beat, 155 beats a minute), fractions allowed. --video writes one file with the\n"
                 "music: .mp4 (H.264, AAC), .mkv (H.264, FLAC) or .webm (VP9, Opus); the whole show\n"
                 "(--all) unless --from and --to give positions: rows 1920, bars 40:2, seconds 74.3s.\n"
                 "--fps takes 30, 29.97 or 60000/1001 (default 30); --size only 800x600 for now.\n");
    return 2;
}

bool parseNumber(const std::string& text, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size() && std::isfinite(value) && value >= 0.0;
}

double clockMilliseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Milliseconds since this process started, by the kernel's record of its start (field 22 of
// /proc/self/stat, in clock ticks since boot: 10 ms steps), or -1 when unknown.
double millisecondsSinceProcessStart() {
    std::ifstream in("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name in field 2 may hold spaces: count fields after its closing parenthesis.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::size_t at = close + 2;
    for (int field = 3; field < 22; ++field) {
        at = stat.find(' ', at);
        if (at == std::string::npos) return -1;
        ++at;
    }
    const double ticks = std::strtod(stat.c_str() + at, nullptr);
    const long perSecond = sysconf(_SC_CLK_TCK);
    if (perSecond <= 0) return -1;
    return clockMilliseconds(CLOCK_BOOTTIME) - ticks * 1e3 / double(perSecond);
}

// One line on standard error: the time since process start, and the monotonic clock reading
// (CLOCK_MONOTONIC) at which the first frame was presented, for a parent that timed the start.
void reportFirstFrame() {
    const double monotonic = clockMilliseconds(CLOCK_MONOTONIC);
    std::fprintf(stderr, "\nfirst show frame presented %.0f ms after process start (monotonic %.3f ms)\n",
                 millisecondsSinceProcessStart(), monotonic);
}

void save(const RgbaImage& image, const std::filesystem::path& path) {
    std::string error;
    if (!savePng(image, path.string(), error)) throw "could not save " + path.string() + ": " + error;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::vector<std::pair<std::string, double>> rows;
    double from = -1, to = -1;
    std::optional<FrameRate> fps;
    std::string out;
    VideoOptions video;
    bool all = false, videoOnly = false;  // options that only --video takes
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--rows" && i + 1 < args.size()) {
            std::string list = args[++i];
            std::size_t start = 0;
            while (start <= list.size()) {
                std::size_t comma = list.find(',', start);
                if (comma == std::string::npos) comma = list.size();
                const std::string text = list.substr(start, comma - start);
                double value = 0;
                if (!parseNumber(text, value)) {
                    std::fprintf(stderr, "velmora-capture: not a row: '%s'\n", text.c_str());
                    return 2;
                }
                rows.emplace_back(text, value);
                start = comma + 1;
            }
        } else if (a == "--range" && i + 2 < args.size()) {
            if (!parseNumber(args[i + 1], from) || !parseNumber(args[i + 2], to) || to <= from) {
                std::fprintf(stderr, "velmora-capture: --range wants two rows A < B\n");
                return 2;
            }
            i += 2;
        } else if (a == "--fps" && i + 1 < args.size()) {
            std::string error;
            fps = FrameRate::parse(args[++i], &error);
            if (!fps) return fail(error);
        } else if (a == "--video" && i + 1 < args.size()) {
            video.path = args[++i];
        } else if (a == "--all") {
            all = videoOnly = true;
        } else if ((a == "--from" || a == "--to") && i + 1 < args.size()) {
            std::string error;
            auto position = Position::parse(args[++i], &error);
            if (!position) return fail(error);
            (a == "--from" ? video.from : video.to) = position;
            videoOnly = true;
        } else if (a == "--size" && i + 1 < args.size()) {
            std::string error;
            const auto size = FrameSize::parse(args[++i], &error);
            if (!size) return fail(error);
            video.size = *size;
            videoOnly = true;
        } else if (a == "--force") {
            video.force = videoOnly = true;
        } else if (a == "--quiet") {
            video.quiet = videoOnly = true;
        } else if (a == "--out" && i + 1 < args.size()) {
            out = args[++i];
        } else {
            return usage();
        }
    }
    if (!video.path.empty()) {
        if (!out.empty() || !rows.empty() || from >= 0) return usage();
        if (video.from.has_value() != video.to.has_value()) return fail("--from and --to go together");
        if (all && video.from) return fail("--all or --from/--to, not both");
        if (fps) video.rate = *fps;
        try {
            return captureVideo(video);
        } catch (const std::string& text) {
            std::fprintf(stderr, "\nvelmora-capture: %s\n", text.c_str());
            return 1;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "\nvelmora-capture: %s\n", e.what());
            return 1;
        }
    }
    if (videoOnly) return fail("--all, --from, --to, --size, --force and --quiet go with --video");
    if (out.empty() || (rows.empty() == (from < 0)) || (from >= 0 && !fps)) return usage();

    try {
        std::filesystem::create_directories(out);
        ShowCapture capture;
        if (std::getenv("VELMORA_REPORT_FIRST_FRAME") != nullptr) capture.afterFirstFrame = reportFirstFrame;
        if (!rows.empty()) {
            // In row order, so each frame follows the ones before it as in the show.
            std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
            for (std::size_t k = 0; k < rows.size(); ++k) {
                std::fprintf(stderr, "\rrow %s (%zu/%zu)   ", rows[k].first.c_str(), k + 1, rows.size());
                save(capture.frameAt(rows[k].second), std::filesystem::path(out) / ("row-" + rows[k].first + ".png"));
            }
        } else {
            const double start = ShowCapture::secondsOf(from), end = ShowCapture::secondsOf(to);
            const auto frames = static_cast<long>(fps->framesWithin(end - start));
            writeMusicCut(from, to, (std::filesystem::path(out) / "music.wav").string());
            for (long k = 0; k < frames; ++k) {
                const double row = (start + fps->secondsOf(k)) * Show::beatsPerSecond * Show::rowsPerBeat;
                std::fprintf(stderr, "\rframe %ld/%ld (row %.1f)   ", k + 1, frames, row);
                char name[32];
                std::snprintf(name, sizeof name, "frame-%06ld.png", k);
                save(capture.frameAt(row), std::filesystem::path(out) / name);
            }
        }
        std::fprintf(stderr, "\ndone: %s\n", out.c_str());
        return 0;
    } catch (const std::string& text) {
        std::fprintf(stderr, "\nvelmora-capture: %s\n", text.c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "\nvelmora-capture: %s\n", e.what());
        return 1;
    }
}
