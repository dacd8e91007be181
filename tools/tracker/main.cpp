// velmora-tracker: the tracker's side of the link with a running show. It owns the window
// "THE TRACKER!!!" that the show reports its rows to, and sends the show pause, play, jump and
// reload; in live mode it rebuilds the sync file from its text on every save; `edit` runs the
// full-screen editor (editor/).
#include "CommandLine.h"
#include "editor/Editor.h"
#include "platform/win/CrossProcessWindows.h"
#include "sync/SyncFile.h"
#include "sync/SyncText.h"
#include "sync/SyncTracks.h"
#include "sync/TrackerMessages.h"
#include "vocab/Position.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Links this tool to a running show through cross-process windows, choosing a mode from the
// arguments in main. `edit` hands off to the editor. `resume` and `status` first ask the show for
// its state. Any other single command is sent once without a window of its own. Otherwise the
// tracker publishes its window and runs a poll loop that prints rows the show reports, runs
// commands from standard input and, in live mode, rebuilds the sync file once the watched text
// settles. The Tracker keeps its own idea of pause state and last row, and a signal flag ends the
// loop.
const char* const usage =
    "Usage: velmora-tracker\n"
    "  or:  velmora-tracker live TEXT [FILE]\n"
    "  or:  velmora-tracker edit TEXT [FILE]\n"
    "  or:  velmora-tracker COMMAND\n"
    "\n"
    "The tracker's side of the link with a running show of the same user.\n"
    "\n"
    "Modes:\n"
    "  (no arguments)      open the tracker window: print the rows the show plays,\n"
    "                      read commands from standard input\n"
    "  live TEXT [FILE]    the same, and rebuild FILE (default data/" "OYHYHRBWDELMQZCGV_KFW_CSLI)\n"
    "                      from the sync text TEXT on every save, then reload the show\n"
    "  edit TEXT [FILE]    the full-screen editor of the sync text TEXT; every change\n"
    "                      rebuilds FILE and reloads the show\n"
    "  COMMAND             send one command to the show and exit\n"
    "\n"
    "one-shot commands: pause | resume [POSITION] | status | play ROW | jump ROW | reload\n"
    "on standard input: pause | play ROW | jump ROW | reload | quit\n"
    "  play toggles the show's pause, resuming from ROW; jump moves a paused show to ROW;\n"
    "  resume plays from POSITION (a row, 40:2:6 or 74.3s; default: where it stands);\n"
    "  status prints the show's state\n"
    "\n"
    "Options:\n"
    "  -h, --help          show this help and exit\n"
    "  --version           show the version and exit\n";

// Set only by the SIGINT/SIGTERM handler and checked at the top of each poll round, so Ctrl-C ends
// run within one poll timeout.
volatile std::sig_atomic_t stopRequested = 0;
// Input without a newline that grows past this many bytes is thrown away rather than buffered
// forever.
constexpr std::size_t maxLine = 4096;

void onSignal(int) { stopRequested = 1; }

// Accepts only an unsigned decimal that fits 32 bits: "12x" stops at 'x', "4294967296" exceeds
// UINT32_MAX, and a leading '-' is refused because strtoull would wrap it. The empty check matters
// because strtoull on "" leaves end at a '\0' and would pass as 0.
std::optional<std::uint32_t> parseRow(const std::string& text) {
    if (text.empty() || text[0] == '-' || text[0] == '+') {
        return std::nullopt;
    }
    // Cleared so that any ERANGE seen below comes from this call.
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE || v > UINT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(v);
}

class Tracker {
public:
    // On a terminal, rows overwrite one status line in place; piped output gets one line per row.
    Tracker() : interactive_(isatty(STDOUT_FILENO) != 0) {}

    // The name serves as both class and title. The handler reacts only to MSG_TRACKER_ROW and
    // answers every message with 0.
    bool open() {
        return windows_.publish(this, trackerWindowName, trackerWindowName,
                                [this](unsigned message, std::uintptr_t wParam, std::intptr_t) {
                                    if (message == MSG_TRACKER_ROW) showRow(static_cast<int>(wParam));
                                    return std::intptr_t{0};
                                });
    }

    // Sends one message to the show; false (with a message) when it cannot be reached.
    bool send(unsigned message, std::uint32_t row) {
        // The show is looked up again on every send, so a restarted show is found without
        // restarting the tracker.
        const auto show = windows_.find(showWindowClass, showWindowTitle);
        if (!show) {
            warn("no show window found (is velmora running as this user?)");
            return false;
        }
        if (!windows_.send(*show, message, row, 0)) {
            warn("the show did not answer");
            return false;
        }
        return true;
    }

    // The one-shot resume [ROW] and status, with the show's own state; the exit code.
    int explicitRequest(const std::vector<std::string>& args) {
        const auto show = windows_.find(showWindowClass, showWindowTitle);
        // A status request that gets no answer counts the same as a missing window.
        const std::optional<std::intptr_t> answer = show ? windows_.send(*show, MSG_TRACKER_STATUS, 0, 0) : std::nullopt;
        if (!answer) {
            warn("no show window found (is velmora running as this user?)");
            return 1;
        }
        const TrackerStatus status = TrackerStatus::decode(*answer);
        if (args[0] == "status") {
            if (!status.ready) {
                say("starting");
            } else {
                say(std::string(status.paused ? "paused" : "playing") + " row " + std::to_string(status.row) + " " +
                    formatBarBeatRow(status.row));
            }
            return 0;
        }
        // Defaults to the row the show stands on, clamped to 0, so a row of -1 resumes from 0.
        std::optional<Position> at = Position{static_cast<double>(std::max(0LL, status.row))};
        std::string why;
        // The parsed position replaces the default only when an argument is given. A bad argument
        // exits with 2 before readiness is checked, even while the show starts.
        if (args.size() == 2 && !(at = Position::parse(args[1], &why))) {
            warn(why);
            return 2;
        }
        if (!status.ready) {
            warn("the show is still starting");
            return 1;
        }
        return send(MSG_TRACKER_RESUME, static_cast<std::uint32_t>(at->row)) ? 0 : 1;
    }

    // One command line; false on quit.
    bool command(const std::string& line) {
        std::istringstream in(line);
        std::vector<std::string> w;
        for (std::string word; in >> word;) w.push_back(word);
        if (w.empty()) return true;
        // A row is read only for exactly two words, so "play" alone or "play 1 2" falls through to
        // unknown.
        const std::optional<std::uint32_t> parsed = w.size() == 2 ? parseRow(w[1]) : std::nullopt;
        const bool hasRow = parsed.has_value();
        const std::uint32_t row = parsed.value_or(0);
        if (w[0] == "quit" && w.size() == 1) {
            return false;
        } else if (w[0] == "pause" && w.size() == 1) {
            // paused_ is the tracker's own belief, starting at false, not the show's state.
            // Pausing toggles with MSG_TRACKER_PLAY at the last reported row, or 0 before any row
            // arrived.
            if (paused_) {
                say("the show is paused already; play ROW resumes it");
            } else if (send(MSG_TRACKER_PLAY, lastRow_ < 0 ? 0 : static_cast<std::uint32_t>(lastRow_))) {
                paused_ = true;
                say("paused");
            }
        } else if (w[0] == "play" && hasRow) {
            // The show only toggles: a playing show is paused first, then resumed from the row.
            if (!paused_ && !send(MSG_TRACKER_PLAY, row)) return true;
            // Set before the second send so that, if that send fails, the state records the show
            // as paused by the first toggle.
            paused_ = true;
            if (send(MSG_TRACKER_PLAY, row)) {
                paused_ = false;
                say("playing from row " + std::to_string(row));
            }
        } else if (w[0] == "jump" && hasRow) {
            // The jump is still sent; only the note depends on the believed state.
            if (!paused_) say("note: the show jumps only while paused");
            if (send(MSG_TRACKER_ROW, row)) say("jumped to row " + std::to_string(row));
        } else if (w[0] == "reload" && w.size() == 1) {
            if (send(MSG_TRACKER_RELOAD, 0)) {
                say("reloaded");
                // Runs only after the show answered the reload.
                checkSyncFile();
            }
        } else {
            say("unknown command: " + line + " (pause, play ROW, jump ROW, reload, quit)");
        }
        return true;
    }

    // After a reload: says why the show cannot use the sync file, in the words the show uses
    // (the show plays on with the tracks it had).
    void checkSyncFile() {
        SyncFile file;
        std::string why;
        // Outside live mode filePath_ is empty and the default path is checked. The result only
        // produces a warning.
        if (!file.read(filePath_.empty() ? SyncTracks::path() : filePath_, &why)) warn("sync file " + why);
    }

    // Live mode: the text to watch and the sync file to write.
    void watch(std::string text, std::string file) {
        textPath_ = std::move(text);
        filePath_ = std::move(file);
        // Builds once at once, so the show gets the current text before any edit.
        rebuild();
    }

    // Serves the show's messages, standard input and the watched file until quit or EOF.
    int run(bool readInput) {
        // Holds a partial line across reads until its newline arrives.
        std::string pending;
        bool inputOpen = readInput;
        while (stopRequested == 0) {
            std::vector<pollfd> fds;
            // Standard input, when still open, is always fds[0]; the check below relies on that
            // order.
            if (inputOpen) fds.push_back({STDIN_FILENO, POLLIN, 0});
            for (const int fd : windows_.descriptors()) fds.push_back({fd, POLLIN, 0});
            // The 100 ms timeout bounds how late the stop flag and the file stamp are seen. EINTR
            // from a signal just ends this round.
            if (poll(fds.data(), fds.size(), 100) < 0 && errno != EINTR) break;
            // Runs every round whatever became ready; it is what delivers row messages to showRow.
            windows_.serviceRequests();
            if (inputOpen && (fds[0].revents & (POLLIN | POLLHUP))) {
                char buffer[512];
                const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
                if (n <= 0) {
                    inputOpen = false;
                    // In live mode the loop goes on watching the text after input ends.
                    if (textPath_.empty()) break;  // nothing else to do without commands
                } else {
                    pending.append(buffer, static_cast<std::size_t>(n));
                    for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
                        const std::string line = pending.substr(0, nl);
                        pending.erase(0, nl + 1);
                        // Lines before a quit in the same read are run, and those after it are
                        // dropped.
                        if (!command(line)) return 0;
                    }
                    // Checked after complete lines are taken, so only an unfinished line over the
                    // limit is cleared.
                    if (pending.size() > maxLine) {
                        say("command line too long; ignored");
                        pending.clear();
                    }
                }
            }
            if (!textPath_.empty() && changed()) rebuild();
        }
        return 0;
    }

private:
    void showRow(int row) {
        // The show offers a row again when an answer came late: it is the same row.
        if (row == lastRow_) return;
        lastRow_ = row;
        if (interactive_) {
            // The padding to 10 characters blanks the tail of a longer number printed before.
            std::printf("\rrow %-10d", row);
        } else {
            std::printf("row %d\n", row);
        }
        std::fflush(stdout);
    }

    void say(const std::string& text) {
        // On a terminal the leading newline leaves the in-place row line intact.
        std::printf(interactive_ ? "\n%s\n" : "%s\n", text.c_str());
        std::fflush(stdout);
    }

    void warn(const std::string& text) {
        // Flushing stdout first keeps row output and warnings in order when both go to one
        // terminal.
        std::fflush(stdout);
        std::fprintf(stderr, interactive_ ? "\nvelmora-tracker: %s\n" : "velmora-tracker: %s\n", text.c_str());
    }

    // The inode is compared as well, so a save that replaces the file with the same size and time
    // still counts as a change.
    struct Stamp {
        ino_t inode = 0;
        off_t size = -1;
        std::int64_t mtimeNs = 0;
        bool operator==(const Stamp&) const = default;
    };

    Stamp stamp() const {
        struct stat info {};
        // A file that cannot be stat'ed gives the default stamp, which equals the initial built_,
        // so a missing text never triggers a rebuild.
        if (stat(textPath_.c_str(), &info) != 0) return {};
        return {info.st_ino, info.st_size,
                static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
    }

    // Editors save in several steps: act once the file has stayed the same for a moment.
    bool changed() {
        const auto now = std::chrono::steady_clock::now();
        const Stamp current = stamp();
        if (!(current == seen_)) {
            seen_ = current;
            seenAt_ = now;
            return false;
        }
        return !(current == built_) && now - seenAt_ >= std::chrono::milliseconds(150);
    }

    void rebuild() {
        // Both stamps are taken before reading, so a text that fails to parse is not retried until
        // it changes again.
        built_ = seen_ = stamp();
        std::ifstream in(textPath_, std::ios::binary);
        if (!in) {
            say("cannot read " + textPath_ + ": " + std::strerror(errno));
            return;
        }
        std::ostringstream text;
        text << in.rdbuf();
        try {
            // An error thrown as a std::string by parsing or writing leaves the old sync file and
            // skips the reload.
            SyncText::parse(text.str(), textPath_).write(filePath_);
        } catch (const std::string& why) {
            say(why + " (the show keeps the previous file)");
            return;
        }
        // With no show running the file is still rebuilt, and send has already warned.
        if (send(MSG_TRACKER_RELOAD, 0)) {
            say("rebuilt " + filePath_ + "; the show reloaded it");
        } else {
            say("rebuilt " + filePath_);
        }
    }

    CrossProcessWindows windows_;
    bool interactive_;
    bool paused_ = false;
    // -1 means no row has been reported yet.
    int lastRow_ = -1;
    // Empty except in live mode; run and checkSyncFile test this.
    std::string textPath_;
    std::string filePath_;
    Stamp seen_;
    Stamp built_;
    std::chrono::steady_clock::time_point seenAt_;
};

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // Ignored so that writing to a closed output pipe fails instead of killing the tracker.
    std::signal(SIGPIPE, SIG_IGN);
    cli::CommandLine commandLine("velmora-tracker", usage, {});
    // A value here means the parser handled help, version or an error itself.
    if (const auto status = commandLine.parse(argc, argv)) return *status;
    const std::vector<std::string>& args = commandLine.arguments();
    Tracker tracker;

    const std::string defaultFile = SyncTracks::path();
    if (!args.empty() && args[0] == "edit") {
        if (args.size() < 2 || args.size() > 3) return commandLine.usageError("edit takes TEXT and an optional FILE");
        return runEditor(args[1], args.size() == 3 ? args[2] : defaultFile);
    }
    // `resume` with at most one argument and bare `status` need the show's answer. Other forms
    // fall through to the one-shot checks.
    if (!args.empty() && ((args[0] == "resume" && args.size() <= 2) || (args[0] == "status" && args.size() == 1))) {
        return tracker.explicitRequest(args);
    }
    if (!args.empty() && args[0] != "live") {
        // One command, no window of our own.
        std::string line = args[0];
        for (std::size_t i = 1; i < args.size(); ++i) line += " " + args[i];
        // quit is only meaningful on standard input; more than two words can never be a command.
        if (args[0] == "quit" || args.size() > 2) {
            return commandLine.usageError("not a command: " + line);
        }
        const bool known = (args[0] == "pause" || args[0] == "reload") ? args.size() == 1
                           : (args[0] == "play" || args[0] == "jump") ? args.size() == 2 && parseRow(args[1])
                                                                       : false;
        if (!known) {
            return commandLine.usageError("not a command: " + line);
        }
        // A single invocation cannot know whether the show plays: play toggles.
        const std::uint32_t row = args.size() == 2 ? *parseRow(args[1]) : 0;
        // The one-shot pause uses MSG_TRACKER_PAUSE, whereas pause on standard input toggles
        // through MSG_TRACKER_PLAY.
        const unsigned message = args[0] == "jump"     ? MSG_TRACKER_ROW
                                 : args[0] == "reload" ? MSG_TRACKER_RELOAD
                                 : args[0] == "pause"  ? MSG_TRACKER_PAUSE
                                                       : MSG_TRACKER_PLAY;
        if (!tracker.send(message, row)) return 1;
        // The show reloaded (and plays on whatever the file holds); a file it cannot use is said.
        if (message == MSG_TRACKER_RELOAD) tracker.checkSyncFile();
        return 0;
    }
    // Only `live` reaches here with arguments, and it needs TEXT plus at most FILE.
    if (!args.empty() && (args.size() < 2 || args.size() > 3)) {
        return commandLine.usageError("live wants TEXT and at most one FILE");
    }
    // The window is published only in the modes that listen for rows.
    if (!tracker.open()) {
        std::fprintf(stderr, "velmora-tracker: cannot open the tracker window\n");
        return 1;
    }
    if (!args.empty()) {
        tracker.watch(args[1], args.size() == 3 ? args[2] : defaultFile);
    }
    return tracker.run(true);
}
