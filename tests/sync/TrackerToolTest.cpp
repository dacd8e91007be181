// The tracker tool against a stand-in show window in this process: what it sends for each
// command, what it prints for the rows it is told, and live rebuilds.
#include "platform/win/CrossProcessWindows.h"
#include "sync/SyncFile.h"
#include "sync/TrackerMessages.h"

#include "SyncTestFiles.h"
#include "support/ChildProcess.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

namespace {

using namespace std::chrono_literals;

// The tool's path is built from the build directory passed in as a compile definition.
const std::string trackerTool = std::string(VELMORA_BINARY_DIR) + "/tools/tracker/velmora-tracker";

struct Received {
    unsigned message;
    std::uintptr_t wParam;
};

// The tool with pipes on standard input and output; what it says on standard error shows in
// the test's log.
velmora_test::ChildOptions errorsShown() {
    velmora_test::ChildOptions options;
    options.errors = velmora_test::ErrorStream::Inherited;
    return options;
}

class TrackerTool : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);  // the tool inherits it
        show = std::make_unique<CrossProcessWindows>();
        ASSERT_TRUE(show->publish(this, showWindowClass, showWindowTitle, [this](unsigned m, std::uintptr_t w, std::intptr_t) {
            received.push_back({m, w});
            return m == MSG_TRACKER_STATUS ? answer.encode() : std::intptr_t{0};
        }));
    }
    void TearDown() override {
        // Resetting show removes the published window; the variable is then unset so nothing later
        // inherits this run's directory.
        show.reset();
        unsetenv("XDG_RUNTIME_DIR");
    }
    // Serves the stand-in show until done() holds or 10 s pass.
    bool serveUntil(const std::function<bool()>& done) {
        // Requests are serviced only inside this loop, every 2 ms, so a message the tool sends
        // waits until the test polls here.
        return velmora_test::waitUntil(
            [&] {
                if (show) show->serviceRequests();
                return done();
            },
            10s, 2ms);
    }
    // Starts the tool with the given arguments and serves the show until it exits, since the show
    // answers only while being served. The output is read afterwards and the exit code returned
    // without further waiting.
    int runOnce(const std::vector<std::string>& args, std::string* output = nullptr) {
        std::vector<std::string> all{trackerTool};
        all.insert(all.end(), args.begin(), args.end());
        velmora_test::ChildProcess p(all, errorsShown());
        serveUntil([&p] { return p.exited(); });
        if (output != nullptr) *output = p.output();
        return p.wait(0ms);
    }

    TempFolder runtime{"sync"};
    // Left default-constructed, the status answer reads as a show that is still starting.
    TrackerStatus answer;  // what the stand-in show answers to a status request
    std::unique_ptr<CrossProcessWindows> show;
    std::vector<Received> received;
};

TEST_F(TrackerTool, OneShotCommandsSendTheTrackerMessages) {
    EXPECT_EQ(runOnce({"play", "120"}), 0);
    EXPECT_EQ(runOnce({"pause"}), 0);
    // 4294967295, the largest 32-bit value, is accepted as is.
    EXPECT_EQ(runOnce({"jump", "4294967295"}), 0);
    EXPECT_EQ(runOnce({"reload"}), 0);
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[0].message, MSG_TRACKER_PLAY);
    EXPECT_EQ(received[0].wParam, 120u);
    EXPECT_EQ(received[1].message, MSG_TRACKER_PAUSE) << "pause is the explicit request";
    EXPECT_EQ(received[2].message, MSG_TRACKER_ROW);
    EXPECT_EQ(received[2].wParam, 4294967295u);
    EXPECT_EQ(received[3].message, MSG_TRACKER_RELOAD);
    // A negative row, 2^32 and an unknown command all exit with 2 and send nothing, as the
    // unchanged count of 4 shows.
    EXPECT_EQ(runOnce({"jump", "-3"}), 2);
    EXPECT_EQ(runOnce({"jump", "4294967296"}), 2);
    EXPECT_EQ(runOnce({"fly"}), 2);
    EXPECT_EQ(received.size(), 4u);
    show.reset();  // no show: the command fails
    // With no window to find, the tool exits with 1.
    EXPECT_EQ(runOnce({"reload"}), 1);
}

TEST_F(TrackerTool, StatusAndResumeAskTheShowFirst) {
    std::string out;
    EXPECT_EQ(runOnce({"status"}, &out), 0);
    EXPECT_EQ(out, "starting\n");
    EXPECT_EQ(runOnce({"resume"}), 1) << "a starting show cannot resume";
    // Ready, paused, row 120; 2:2:0 is how the tool prints that row's position.
    answer = {true, true, 120};
    EXPECT_EQ(runOnce({"status"}, &out), 0);
    EXPECT_EQ(out, "paused row 120 2:2:0\n");
    answer.paused = false;
    EXPECT_EQ(runOnce({"status"}, &out), 0);
    EXPECT_EQ(out, "playing row 120 2:2:0\n");
    received.clear();
    // resume: from where the show stands, or from a row, bar or second.
    for (const auto& [args, row] : std::vector<std::pair<std::vector<std::string>, std::uintptr_t>>{
             {{"resume"}, 120}, {{"resume", "40:"}, 1920}, {{"resume", "7"}, 7}, {{"resume", "2s"}, 62}}) {
        received.clear();
        EXPECT_EQ(runOnce(args), 0);
        ASSERT_EQ(received.size(), 2u);
        EXPECT_EQ(received[0].message, MSG_TRACKER_STATUS);
        EXPECT_EQ(received[1].message, MSG_TRACKER_RESUME);
        EXPECT_EQ(received[1].wParam, row) << args.back();
    }
    received.clear();
    // A malformed position fails with 2, after the status request has been sent.
    EXPECT_EQ(runOnce({"resume", "40:9"}), 2);
    EXPECT_EQ(received.size(), 1u) << "only the status was asked";
    show.reset();
    EXPECT_EQ(runOnce({"status"}), 1);
}

TEST_F(TrackerTool, PrintsRowsAndFollowsCommands) {
    velmora_test::ChildProcess tracker({trackerTool}, errorsShown());
    std::optional<CrossProcessWindows::Address> window;
    // Requests are serviced until the tool's own window, published under trackerWindowName, can be
    // found.
    ASSERT_TRUE(serveUntil([&] { return (window = show->find(trackerWindowName, trackerWindowName)).has_value(); }));
    for (int row : {41, 42}) {
        EXPECT_EQ(show->send(*window, MSG_TRACKER_ROW, static_cast<std::uintptr_t>(row), 0), 0);
    }
    ASSERT_TRUE(serveUntil([&] { return tracker.output().find("row 42\n") != std::string::npos; }));
    EXPECT_NE(tracker.output().find("row 41\nrow 42\n"), std::string::npos);

    // pause reports the last row; play on a paused show resumes; play on a playing show
    // pauses and resumes; jump; reload.
    tracker.write("pause\nplay 7\nplay 9\njump 5\nreload\nbogus\n");
    // The wait covers both conditions: all six messages in, and the unknown-command line for
    // bogus.
    ASSERT_TRUE(serveUntil([&] { return received.size() >= 6 && tracker.output().find("unknown command") != std::string::npos; }));
    // Five commands give six messages, because play 9 comes while the show is playing after play 7
    // and so sends two plays.
    const std::vector<std::pair<unsigned, std::uintptr_t>> expected{
        {MSG_TRACKER_PLAY, 42}, {MSG_TRACKER_PLAY, 7}, {MSG_TRACKER_PLAY, 9},
        {MSG_TRACKER_PLAY, 9},  {MSG_TRACKER_ROW, 5},  {MSG_TRACKER_RELOAD, 0}};
    ASSERT_EQ(received.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(received[i].message, expected[i].first) << i;
        // The reload's wParam is not checked.
        if (expected[i].first != MSG_TRACKER_RELOAD) {
            EXPECT_EQ(received[i].wParam, expected[i].second) << i;
        }
    }
    tracker.write("quit\n");
    ASSERT_TRUE(serveUntil([&] { return tracker.exited(); }));
    EXPECT_EQ(tracker.wait(0ms), 0);
    // After quit, the lookup finds no window.
    EXPECT_FALSE(show->find(trackerWindowName, trackerWindowName));  // its window is gone
}

TEST_F(TrackerTool, LiveModeRebuildsOnSaveAndKeepsTheFileOnErrors) {
    TempFolder work{"sync"};
    const std::string text = work.file("show.sync");
    const std::string out = work.file("sync.bin");
    auto save = [&text](const std::string& content) {
        std::ofstream(text) << content;
    };
    auto reloads = [this] {
        return std::count_if(received.begin(), received.end(), [](const Received& r) { return r.message == MSG_TRACKER_RELOAD; });
    };
    // Returns track 0's key at the row from the built file, or -99 when the file cannot be read.
    auto keyAt = [&out](std::uint32_t row) {
        SyncFile file;
        return file.read(out) ? file.tracks.at(0).keys.at(row) : -99;
    };
    // An 8-row track 0 with -1 as its no-key marker and key 3 on row 0; the build at start-up
    // sends the first reload.
    save("rows 8\ntrack 0 nokey -1\n 0 3\n");
    velmora_test::ChildProcess tracker({trackerTool, "live", text, out}, errorsShown());
    ASSERT_TRUE(serveUntil([&] { return reloads() == 1; }));
    EXPECT_EQ(keyAt(0), 3);

    save("rows 8\ntrack 0 nokey -1\n 0 4\n");
    ASSERT_TRUE(serveUntil([&] { return reloads() == 2; }));
    EXPECT_EQ(keyAt(0), 4);

    // A bad value fails the build: the error names the file and line, no reload is sent, and the
    // earlier output still holds key 4.
    save("rows 8\ntrack 0 nokey -1\n 0 five\n");
    ASSERT_TRUE(serveUntil([&] { return tracker.output().find("show.sync:3: bad value 'five'") != std::string::npos; }));
    EXPECT_EQ(reloads(), 2);
    EXPECT_EQ(keyAt(0), 4);
    // With standard input closed, the next save still rebuilds and reloads.
    tracker.closeInput();  // live mode goes on without standard input
    save("rows 8\ntrack 0 nokey -1\n 0 6\n");
    ASSERT_TRUE(serveUntil([&] { return reloads() == 3; }));
    EXPECT_EQ(keyAt(0), 6);
}

}  // namespace
