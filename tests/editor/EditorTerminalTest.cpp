// velmora-tracker edit in a real terminal (tmux) beside a real show running off-screen with
// dummy audio, over a copy of the default choreography; editor, show and the command-line
// tracker share a private window folder.
#include "sync/SyncFile.h"
#include "sync/SyncText.h"
#include "vocab/Position.h"

#include "../sync/SyncTestFiles.h"
#include "support/ChildProcess.h"
#include "support/RunCommand.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string binary = VELMORA_BINARY_DIR;
const std::string syncFileName = "data/OYHYHRBWDELMQZCGV_KFW_CSLI";

using velmora_test::shellQuoted;

// Standard output of a command line.
std::string run(const std::string& command) { return velmora_test::runCommand(command).out; }

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Most looks read the screen through tmux, a process each: look every 50 ms, for at most 15 s.
bool waitFor(const std::function<bool()>& done) { return velmora_test::waitUntil(done, 15s, 50ms); }

class EditorTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        showDir = work.file("show");
        runtime = work.file("rt");
        fs::create_directories(showDir + "/data");
        fs::create_directory(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        ASSERT_TRUE(fs::exists(binary + "/show/rizoda.ra")) << "the build makes the show folder";
        fs::create_symlink(binary + "/show/rizoda.ra", showDir + "/rizoda.ra");
        fs::copy_file(binary + "/show/" + syncFileName, showDir + "/" + syncFileName);
        original = run("cd " + shellQuoted(showDir) + " && " + binary + "/tools/sync/velmora-sync dump " + syncFileName);
        ASSERT_FALSE(original.empty());
        std::ofstream(showDir + "/show.sync", std::ios::binary) << original;
        originalFile = readFile(showDir + "/" + syncFileName);
        startShow();
        tmux("new-session -d -x 120 -y 40 " +
             shellQuoted("cd " + showDir + " && XDG_RUNTIME_DIR=" + runtime + " exec " + binary +
                    "/tools/tracker/velmora-tracker edit show.sync"));
        ASSERT_TRUE(waitFor([&] { return screen().find("show: playing") != std::string::npos; })) << screen();
    }
    void TearDown() override {
        tmux("kill-server");
        stopShow();
    }

    void startShow() {
        velmora_test::ChildOptions options;
        options.folder = showDir;
        // SDL's own signal handling stays on, so the show ends cleanly on SIGTERM.
        options.unset = {"SDL_NO_SIGNAL_HANDLERS"};
        options.environment = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "XDG_RUNTIME_DIR=" + runtime};
        options.errors = velmora_test::ErrorStream::WithOutput;
        options.discardOutput = true;
        show = std::make_unique<velmora_test::ChildProcess>(std::vector<std::string>{binary + "/src/shell/velmora"},
                                                            options);
    }
    void stopShow() {
        if (!show) return;
        show->signal(SIGTERM);
        if (show->wait(5s) == -1) show->kill();
        show.reset();
    }

    std::string tmux(const std::string& args) {
        return run("tmux -S " + shellQuoted(work.file("tmux.sock")) + " " + args + " 2>&1");
    }
    void keys(const std::string& keys) { tmux("send-keys " + keys); }
    std::string screen() { return tmux("capture-pane -p"); }
    // The screen line of a row's label ("2:0:4").
    std::string lineOf(const std::string& label) {
        std::istringstream in(screen());
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line.substr(0, 15));
            std::string word;
            while (words >> word)
                if (word == label || word == label + "*") return line;
        }
        return {};
    }
    // The show's own answer, through the command-line tracker: "paused row 100 2:0:4".
    std::string status() {
        return run("XDG_RUNTIME_DIR=" + shellQuoted(runtime) + " " + binary + "/tools/tracker/velmora-tracker status 2>&1");
    }
    long long statusRow() {
        long long row = -1;
        std::sscanf(status().c_str(), "%*s row %lld", &row);
        return row;
    }
    SyncFile text() { return SyncText::parse(readFile(showDir + "/show.sync"), "show.sync"); }
    std::string eval(std::uint32_t row) {
        return run("cd " + shellQuoted(showDir) + " && " + binary + "/tools/sync/velmora-sync eval " + syncFileName + " " +
                   std::to_string(row));
    }
    // Pauses the show from the editor and puts the cursor on a row.
    void pauseAt(const std::string& position) {
        keys("Space");
        ASSERT_TRUE(waitFor([&] { return status().rfind("paused", 0) == 0; })) << status();
        keys("g " + position + " Enter");
    }

    TempFolder work{"editor"};
    std::string showDir;
    std::string runtime;
    std::string original;
    std::string originalFile;
    std::unique_ptr<velmora_test::ChildProcess> show;
};

TEST_F(EditorTerminal, ShowsEditsFollowsAndUndoes) {
    pauseAt("0");
    ASSERT_TRUE(waitFor([&] { return statusRow() == 0; })) << status();
    // The grid: track names over their columns, the first bar's keys on their rows.
    ASSERT_TRUE(waitFor([&] { return !lineOf("0:0:0").empty(); })) << screen();
    const std::string s = screen();
    for (const char* name : {"part", "formation", "scalex", "scaley", "morph", "camx", "tgtx"})
        EXPECT_NE(s.find(name), std::string::npos) << name << "\n" << s;
    const SyncFile file = text();
    int keysSeen = 0;
    for (std::uint32_t row = 0; row < 30; ++row) {
        const std::string line = lineOf(formatBarBeatRow(row));
        ASSERT_FALSE(line.empty()) << row << "\n" << screen();
        for (int t = 0; t < 10; ++t) {
            const std::int32_t key = file.tracks[static_cast<std::size_t>(t)].keys[row];
            if (key == file.noKey[static_cast<std::size_t>(t)]) continue;
            const bool ramp = file.tracks[static_cast<std::size_t>(t)].flags[row] == 1;
            const std::string cell = line.substr(15 + static_cast<std::size_t>(t) * 10, 9);
            EXPECT_EQ(cell, std::string(8 - std::to_string(key).size(), ' ') + std::to_string(key) + (ramp ? "/" : "_"))
                << "track " << t << " row " << row << "\n" << line;
            ++keysSeen;
        }
    }
    EXPECT_GT(keysSeen, 5);

    // Moving while paused moves the show, which then plays that very row.
    keys("Down Down Down");
    EXPECT_TRUE(waitFor([&] { return statusRow() == 3; })) << status();
    keys("g 2:0:4 Enter");
    EXPECT_TRUE(waitFor([&] { return statusRow() == 100; })) << status();

    // Typing a value sets a key: in the text, the rebuilt file and what the show computes.
    ASSERT_EQ(text().tracks[1].keys[100], text().noKey[1]);
    keys("Right 4 2 Enter");
    ASSERT_TRUE(waitFor([&] { return text().tracks[1].keys[100] == 42; })) << screen();
    EXPECT_EQ(readFile(showDir + "/show.sync~"), original);
    EXPECT_TRUE(waitFor([&] {
        std::istringstream row(eval(100));
        std::vector<std::string> columns;
        for (std::string c; std::getline(row, c, '\t');) columns.push_back(c);
        return columns.size() > 3 && columns[3] == "42";
    })) << eval(100);
    EXPECT_NE(lineOf("2:0:4").find("42_"), std::string::npos) << screen();

    // A block: the key cut from row 100, pasted a beat later, moved a row up.
    keys("v d");
    ASSERT_TRUE(waitFor([&] { return text().tracks[1].keys[100] == text().noKey[1]; }));
    keys("g 112 Enter p");
    ASSERT_TRUE(waitFor([&] { return text().tracks[1].keys[112] == 42; })) << screen();
    keys("v [");
    ASSERT_TRUE(waitFor([&] { return text().tracks[1].keys[111] == 42; })) << screen();
    EXPECT_EQ(text().tracks[1].keys[112], text().noKey[1]);

    // Undo all four steps: the text byte for byte, and the file the show reads.
    keys("Escape u u u u");
    EXPECT_TRUE(waitFor([&] { return readFile(showDir + "/show.sync") == original; })) << screen();
    EXPECT_TRUE(waitFor([&] { return readFile(showDir + "/" + syncFileName) == originalFile; }));
    // Redo brings the typed key back.
    keys("U");
    EXPECT_TRUE(waitFor([&] { return text().tracks[1].keys[100] == 42; }));
}

TEST_F(EditorTerminal, LoopsAndSurvivesTheShowRestartingAndResizes) {
    // Loop 200..260: once playing, the show stays within A..B (plus what one frame passes).
    pauseAt("260");
    keys("b g 200 Enter a l");
    ASSERT_TRUE(waitFor([&] { return screen().find("loop 4:0:8 - 5:1:8 on") != std::string::npos; })) << screen();
    keys("Space");
    std::vector<long long> rows;
    // At least 5 s (two turns or more of the loop) and 30 samples (slower tools in sanitizer builds).
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < start + 5s || (rows.size() < 30 && std::chrono::steady_clock::now() < start + 30s))
        if (const long long row = statusRow(); row >= 0) rows.push_back(row);  // -1: no answer in time
    ASSERT_GE(rows.size(), 30u);
    const long long lowest = *std::min_element(rows.begin(), rows.end());
    const long long highest = *std::max_element(rows.begin(), rows.end());
    EXPECT_GE(lowest, 200);
    // The show reports the first row past B, the editor sends it back to A before its next
    // frame: the furthest row is one frame past B (a row at 31 frames a second, three at 10).
    EXPECT_LE(highest, 263) << "past B by more than a frame";
    EXPECT_GE(highest, 250) << "the loop did not play";
    int wraps = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) wraps += rows[i] < rows[i - 1] ? 1 : 0;
    EXPECT_GE(wraps, 2) << "60 rows loop about every 2 s";

    // The show quits: the editor goes on, and edits are still written.
    stopShow();
    ASSERT_TRUE(waitFor([&] { return screen().find("show: not found") != std::string::npos; })) << screen();
    keys("l g 96 Enter 7 7 Enter");
    ASSERT_TRUE(waitFor([&] { return text().tracks[0].keys[96] == 77; })) << screen();
    // The show comes back, reads the edited file, and obeys the editor again.
    startShow();
    ASSERT_TRUE(waitFor([&] { return screen().find("show: playing") != std::string::npos; })) << screen();
    keys("Space");
    EXPECT_TRUE(waitFor([&] { return status().rfind("paused", 0) == 0; })) << status();
    keys("g 96 Enter");
    EXPECT_TRUE(waitFor([&] { return statusRow() == 96; })) << status();

    // A named mark goes into the text; the marks list and "go to" jump to it.
    keys("m d r o p Enter");
    ASSERT_TRUE(waitFor([&] { return readFile(showDir + "/show.sync").find("\nmark drop 2:0:0\n") != std::string::npos; }));
    keys("Home");
    EXPECT_TRUE(waitFor([&] { return statusRow() == 0; })) << status();
    keys("\\' Enter");
    EXPECT_TRUE(waitFor([&] { return statusRow() == 96; })) << status() << screen();
    keys("Home g d r o p Enter");
    EXPECT_TRUE(waitFor([&] { return statusRow() == 96; })) << status() << screen();

    // A smaller terminal shows fewer columns and keeps the cursor's row in view.
    tmux("resize-window -x 70 -y 15");
    EXPECT_TRUE(waitFor([&] {
        const std::string s = screen();
        return s.find("scalez") != std::string::npos && s.find("morph") == std::string::npos && !lineOf("2:0:0").empty();
    })) << screen();
    tmux("resize-window -x 160 -y 50");
    EXPECT_TRUE(waitFor([&] { return screen().find("camz") != std::string::npos && !lineOf("2:0:0").empty(); })) << screen();

    // A text broken by another program is shown with its line and never written over; once
    // mended it is taken over.
    const std::string good = readFile(showDir + "/show.sync");
    const std::string broken = good + "  bogus line\n";
    std::ofstream(showDir + "/show.sync", std::ios::binary) << broken;
    ASSERT_TRUE(waitFor([&] { return screen().find("fault: show.sync:") != std::string::npos; })) << screen();
    keys("5 Enter");
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(readFile(showDir + "/show.sync"), broken);
    std::ofstream(showDir + "/show.sync", std::ios::binary) << good + "# mended\n";
    ASSERT_TRUE(waitFor([&] { return screen().find("changed outside") != std::string::npos; })) << screen();
    keys("5 Enter");
    EXPECT_TRUE(waitFor([&] { return text().tracks[0].keys[96] == 5; })) << screen();
}

}  // namespace
