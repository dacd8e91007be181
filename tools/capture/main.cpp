// velmora-capture: renders a show off-screen, frame by frame.
//   velmora-capture --rows R1,R2,... --out DIR [SHOW_DIR]      DIR/row-R.png for each row R as given
//   velmora-capture --range A B --fps F --out DIR [SHOW_DIR]   DIR/frame-000000.png ... and DIR/music.wav
//   velmora-capture --video FILE [--all | --from P --to P] [--size WxH] [--fps F] [--force] [--quiet]
//                                                               one video file with the music (VideoCapture.h)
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

#include "CommandLine.h"
#include "FrameRate.h"
#include "FrameSize.h"
#include "ShowCapture.h"
#include "VideoCapture.h"
#include "platform/gfx/Image.h"
#include "shell/PlayerOptions.h"
#include "vocab/InstalledShow.h"
#include "vocab/ShowTiming.h"

namespace {

// The usage text handed to the command-line parser.
const char* const help =
    "Usage: velmora-capture --rows R1,R2,... --out DIR [SHOW_DIR]\n"
    "  or:  velmora-capture --range A B --fps F --out DIR [SHOW_DIR]\n"
    "  or:  velmora-capture --video FILE [--all | --from POS --to POS] [--size WxH] [--fps F]\n"
    "                       [--force] [--quiet] [SHOW_DIR]\n"
    "\n"
    "Renders the show off-screen through the show's own code, at tracker rows (12 a beat,\n"
    "155 beats a minute, fractions allowed) instead of the music's time.\n"
    "\n"
    "Options, before or after the show folder:\n"
    "  --rows R1,R2,...   one picture DIR/row-R.png for each row R\n"
    "  --range A B        every frame from row A to row B: DIR/frame-000000.png ...\n"
    "                     and the music of that stretch as DIR/music.wav\n"
    "  --fps F            frames a second for --range and --video: 30, 29.97 or 60000/1001\n"
    "                     (default 30 for --video)\n"
    "  --out DIR          the folder the pictures are written to (made when missing)\n"
    "  --video FILE       one encoded file with the music: .mp4 (H.264, AAC), .mkv (H.264,\n"
    "                     FLAC) or .webm (VP9, Opus); no picture files in between\n"
    "  --all              the whole show: the music and then the end card (the default)\n"
    "  --from POS --to POS  only this stretch; positions are rows (1920), bars (40:2,\n"
    "                     40:2:6) or seconds (74.3s)\n"
    "  --size WxH         render the video at that size (default 800x600; 4:3 centred,\n"
    "                     black bars), never scaled\n"
    "  --force            replace an existing FILE\n"
    "  --quiet            no progress on standard error\n"
    "  -h, --help         show this help and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "The show is SHOW_DIR when given; else the current folder when it holds one (rizoda.ra or\n"
    "data/); else the installed show.\n";

// Accepts only a whole string that strtod reads as a finite number of zero or more: "12.5" passes,
// while "12x", "", "-1" and "inf" fail.
bool parseNumber(const std::string& text, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size() && std::isfinite(value) && value >= 0.0;
}

// A clock's reading in milliseconds, with the nanoseconds as the fraction.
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
    // Skips ") " to the start of field 3; each pass moves past one space to the next field, so
    // after 19 passes at is at field 22.
    std::size_t at = close + 2;
    for (int field = 3; field < 22; ++field) {
        at = stat.find(' ', at);
        if (at == std::string::npos) return -1;
        ++at;
    }
    const double ticks = std::strtod(stat.c_str() + at, nullptr);
    const long perSecond = sysconf(_SC_CLK_TCK);
    if (perSecond <= 0) return -1;
    // The start time subtracted from the boot clock now: 123456 ticks at 100 a second is 1,234,560
    // ms after boot.
    return clockMilliseconds(CLOCK_BOOTTIME) - ticks * 1e3 / double(perSecond);
}

// One line on standard error: the time since process start, and the monotonic clock reading
// (CLOCK_MONOTONIC) at which the first frame was presented, for a parent that timed the start.
void reportFirstFrame() {
    const double monotonic = clockMilliseconds(CLOCK_MONOTONIC);
    std::fprintf(stderr, "\nfirst show frame presented %.0f ms after process start (monotonic %.3f ms)\n",
                 millisecondsSinceProcessStart(), monotonic);
}

// Throws a text naming the path and savePng's error.
void save(const RgbaImage& image, const std::filesystem::path& path) {
    std::string error;
    if (!savePng(image, path.string(), error)) throw "could not save " + path.string() + ": " + error;
}

}  // namespace

// Reads the options, checks which combination was given, moves into the show folder, then either
// encodes one video through captureVideo or writes PNG pictures, with a WAV of the music for
// --range.
int main(int argc, char** argv) {
    // Each option with the number of values that follow it.
    cli::CommandLine line("velmora-capture", help,
                          {{"--rows", 1}, {"--range", 2}, {"--fps", 1}, {"--out", 1}, {"--video", 1}, {"--all", 0},
                           {"--from", 1}, {"--to", 1}, {"--size", 1}, {"--force", 0}, {"--quiet", 0}});
    // parse gives a status when the program should end at once, and that status is returned.
    if (const auto status = line.parse(argc, argv)) return *status;
    std::vector<std::pair<std::string, double>> rows;
    double from = -1, to = -1;
    std::optional<FrameRate> fps;
    std::string out;
    VideoOptions video;
    bool all = false, videoOnly = false;  // options that only --video takes
    for (const cli::GivenOption& option : line.options()) {
        const std::vector<std::string>& values = option.values;
        if (option.name == "--rows") {
            const std::string& list = values[0];
            std::size_t start = 0;
            // start may equal the size, so a trailing or doubled comma gives an empty piece that
            // parseNumber rejects: "96,192," fails on ''.
            while (start <= list.size()) {
                std::size_t comma = list.find(',', start);
                if (comma == std::string::npos) comma = list.size();
                const std::string text = list.substr(start, comma - start);
                double value = 0;
                if (!parseNumber(text, value)) return line.usageError("not a row: '" + text + "'");
                // The text as typed names the file, so "96.5" becomes row-96.5.png.
                rows.emplace_back(text, value);
                start = comma + 1;
            }
        } else if (option.name == "--range") {
            // The rows must rise: --range 10 10 fails.
            if (!parseNumber(values[0], from) || !parseNumber(values[1], to) || to <= from)
                return line.usageError("--range wants two rows A < B");
        } else if (option.name == "--fps") {
            std::string error;
            fps = FrameRate::parse(values[0], &error);
            if (!fps) return line.usageError(error);
        } else if (option.name == "--out") {
            out = values[0];
        } else if (option.name == "--video") {
            video.path = values[0];
        } else if (option.name == "--all") {
            all = videoOnly = true;
        } else if (option.name == "--from" || option.name == "--to") {
            std::string error;
            const auto position = Position::parse(values[0], &error);
            if (!position) return line.usageError(error);
            (option.name == "--from" ? video.from : video.to) = position;
            videoOnly = true;
        } else if (option.name == "--size") {
            std::string error;
            const auto size = FrameSize::parse(values[0], &error);
            if (!size) return line.usageError(error);
            video.size = *size;
            videoOnly = true;
        } else if (option.name == "--force") {
            video.force = videoOnly = true;
        } else if (option.name == "--quiet") {
            video.quiet = videoOnly = true;
        }
    }
    // At most one show folder; none means the search below decides.
    if (line.arguments().size() > 1) return line.usageError("more than one show folder given");
    if (!video.path.empty()) {
        // from is 0 or more only when --range was given, since parseNumber never yields a
        // negative.
        if (!out.empty() || !rows.empty() || from >= 0) return line.usageError("--video goes without --rows, --range and --out");
        // Only both or neither: --from alone fails.
        if (video.from.has_value() != video.to.has_value()) return line.usageError("--from and --to go together");
        if (all && video.from) return line.usageError("--all or --from/--to, not both");
        if (fps) video.rate = *fps;
    } else {
        if (videoOnly) return line.usageError("--all, --from, --to, --size, --force and --quiet go with --video");
        if (out.empty()) return line.usageError("--out DIR is missing");
        // Exactly one of --rows and --range: both together or neither fails.
        if (rows.empty() == (from < 0)) return line.usageError("give either --rows or --range");
        if (from >= 0 && !fps) return line.usageError("--range needs --fps");
    }

    // The show reads its files from the current folder: move into the show's, after taking
    // the output folder from where the tool was started.
    namespace fs = std::filesystem;
    std::error_code error;
    if (!out.empty()) out = fs::absolute(out, error).string();
    if (!video.path.empty()) video.path = fs::absolute(video.path, error).string();
    std::optional<std::string> given;
    if (!line.arguments().empty()) given = line.arguments()[0];
    // The given folder, the current folder and the installed show's folder go to the search.
    const ShowFolderSearch search = findShowFolder(given, fs::current_path(error).string(), installedShowFolder());
    if (!search.found) return line.failure(search.error);
    // From here on every relative path is inside the show folder.
    if (::chdir(search.found->c_str()) != 0) return line.failure("cannot enter " + *search.found);

    try {
        // captureVideo's result is the exit status.
        if (!video.path.empty()) return captureVideo(video);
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
            // The music of the stretch is written before any picture.
            writeMusicCut(from, to, (std::filesystem::path(out) / "music.wav").string());
            for (long k = 0; k < frames; ++k) {
                // Each frame's time is the range's start plus frame k's time at fps, turned back
                // into a row for frameAt.
                const double row = timing::secondsToRow(start + fps->secondsOf(k));
                std::fprintf(stderr, "\rframe %ld/%ld (row %.1f)   ", k + 1, frames, row);
                char name[32];
                // frame-000000.png for k = 0; six digits keep the names in order up to 999999.
                std::snprintf(name, sizeof name, "frame-%06ld.png", k);
                save(capture.frameAt(row), std::filesystem::path(out) / name);
            }
        }
        std::fprintf(stderr, "\ndone: %s\n", out.c_str());
        return 0;
    } catch (const std::string& text) {
        // Texts thrown anywhere below, such as save's, end here with status 1.
        std::fprintf(stderr, "\nvelmora-capture: %s\n", text.c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "\nvelmora-capture: %s\n", e.what());
        return 1;
    }
}
