// The tracker tool against a stand-in show window in this process: what it sends for each
// command, what it prints for the rows it is told, and live rebuilds.
#include "platform/win/CrossProcessWindows.h"
#include "sync/SyncFile.h"
#include "sync/TrackerMessages.h"

#include "SyncTestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;

const std::string trackerTool = std::string(VELMORA_BINARY_DIR) + "/tools/tracker/velmora-tracker";

struct Received {
    unsigned message;
    std::uintptr_t wParam;
};

// A process with pipes on standard input and output; killed when it goes out of scope.
class Process {
public:
    explicit Process(const std::vector<std::string>& args) {
        int in[2];
        int out[2];
        if (pipe(in) != 0 || pipe(out) != 0) throw std::string("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = out[0];
        fcntl(output_, F_SETFL, O_NONBLOCK);
    }
    ~Process() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (input_ >= 0) close(input_);
        close(output_);
    }
    void write(const std::string& text) { (void)!::write(input_, text.data(), text.size()); }
    void closeInput() {
        close(input_);
        input_ = -1;
    }
    // Everything printed so far.
    const std::string& output() {
        char buffer[4096];
        for (ssize_t n; (n = read(output_, buffer, sizeof buffer)) > 0;) out_.append(buffer, static_cast<std::size_t>(n));
        return out_;
    }
    // The exit code once it has exited, else -1.
    int exitCode() {
        if (pid_ > 0) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            }
        }
        return code_;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int code_ = -1;
    std::string out_;
};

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
        show.reset();
        unsetenv("XDG_RUNTIME_DIR");
    }
    // Serves the stand-in show until done() holds or 10 s pass.
    bool serveUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < end) {
            if (show) show->serviceRequests();
            if (done()) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }
    int runOnce(const std::vector<std::string>& args, std::string* output = nullptr) {
        std::vector<std::string> all{trackerTool};
        all.insert(all.end(), args.begin(), args.end());
        Process p(all);
        serveUntil([&p] { return p.exitCode() >= 0; });
        if (output != nullptr) *output = p.output();
        return p.exitCode();
    }

    TempDir runtime;
    TrackerStatus answer;  // what the stand-in show answers to a status request
    std::unique_ptr<CrossProcessWindows> show;
    std::vector<Received> received;
};

TEST_F(TrackerTool, OneShotCommandsSendTheTrackerMessages) {
    EXPECT_EQ(runOnce({"play", "120"}), 0);
    EXPECT_EQ(runOnce({"pause"}), 0);
    EXPECT_EQ(runOnce({"jump", "4294967295"}), 0);
    EXPECT_EQ(runOnce({"reload"}), 0);
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[0].message, MSG_TRACKER_PLAY);
    EXPECT_EQ(received[0].wParam, 120u);
    EXPECT_EQ(received[1].message, MSG_TRACKER_PAUSE) << "pause is the explicit request";
    EXPECT_EQ(received[2].message, MSG_TRACKER_ROW);
    EXPECT_EQ(received[2].wParam, 4294967295u);
    EXPECT_EQ(received[3].message, MSG_TRACKER_RELOAD);
    EXPECT_EQ(runOnce({"jump", "-3"}), 2);
    EXPECT_EQ(runOnce({"jump", "4294967296"}), 2);
    EXPECT_EQ(runOnce({"fly"}), 2);
    EXPECT_EQ(received.size(), 4u);
    show.reset();  // no show: the command fails
    EXPECT_EQ(runOnce({"reload"}), 1);
}

TEST_F(TrackerTool, StatusAndResumeAskTheShowFirst) {
    std::string out;
    EXPECT_EQ(runOnce({"status"}, &out), 0);
    EXPECT_EQ(out, "starting\n");
    EXPECT_EQ(runOnce({"resume"}), 1) << "a starting show cannot resume";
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
    EXPECT_EQ(runOnce({"resume", "40:9"}), 2);
    EXPECT_EQ(received.size(), 1u) << "only the status was asked";
    show.reset();
    EXPECT_EQ(runOnce({"status"}), 1);
}

TEST_F(TrackerTool, PrintsRowsAndFollowsCommands) {
    Process tracker({trackerTool});
    std::optional<CrossProcessWindows::Address> window;
    ASSERT_TRUE(serveUntil([&] { return (window = show->find(trackerWindowName, trackerWindowName)).has_value(); }));
    for (int row : {41, 42}) {
        EXPECT_EQ(show->send(*window, MSG_TRACKER_ROW, static_cast<std::uintptr_t>(row), 0), 0);
    }
    ASSERT_TRUE(serveUntil([&] { return tracker.output().find("row 42\n") != std::string::npos; }));
    EXPECT_NE(tracker.output().find("row 41\nrow 42\n"), std::string::npos);

    // pause reports the last row; play on a paused show resumes; play on a playing show
    // pauses and resumes; jump; reload.
    tracker.write("pause\nplay 7\nplay 9\njump 5\nreload\nbogus\n");
    ASSERT_TRUE(serveUntil([&] { return received.size() >= 6 && tracker.output().find("unknown command") != std::string::npos; }));
    const std::vector<std::pair<unsigned, std::uintptr_t>> expected{
        {MSG_TRACKER_PLAY, 42}, {MSG_TRACKER_PLAY, 7}, {MSG_TRACKER_PLAY, 9},
        {MSG_TRACKER_PLAY, 9},  {MSG_TRACKER_ROW, 5},  {MSG_TRACKER_RELOAD, 0}};
    ASSERT_EQ(received.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(received[i].message, expected[i].first) << i;
        if (expected[i].first != MSG_TRACKER_RELOAD) {
            EXPECT_EQ(received[i].wParam, expected[i].second) << i;
        }
    }
    tracker.write("quit\n");
    ASSERT_TRUE(serveUntil([&] { return tracker.exitCode() >= 0; }));
    EXPECT_EQ(tracker.exitCode(), 0);
    EXPECT_FALSE(show->find(trackerWindowName, trackerWindowName));  // its window is gone
}

TEST_F(TrackerTool, LiveModeRebuildsOnSaveAndKeepsTheFileOnErrors) {
    TempDir work;
    const std::string text = work.file("show.sync");
    const std::string out = work.file("sync.bin");
    auto save = [&text](const std::string& content) {
        std::ofstream(text) << content;
    };
    auto reloads = [this] {
        return std::count_if(received.begin(), received.end(), [](const Received& r) { return r.message == MSG_TRACKER_RELOAD; });
    };
    auto keyAt = [&out](std::uint32_t row) {
        SyncFile file;
        return file.read(out) ? file.tracks.at(0).keys.at(row) : -99;
    };
    save("rows 8\ntrack 0 nokey -1\n 0 3\n");
    Process tracker({trackerTool, "live", text, out});
    ASSERT_TRUE(serveUntil([&] { return reloads() == 1; }));
    EXPECT_EQ(keyAt(0), 3);

    save("rows 8\ntrack 0 nokey -1\n 0 4\n");
    ASSERT_TRUE(serveUntil([&] { return reloads() == 2; }));
    EXPECT_EQ(keyAt(0), 4);

    save("rows 8\ntrack 0 nokey -1\n 0 five\n");
    ASSERT_TRUE(serveUntil([&] { return tracker.output().find("show.sync:3: bad value 'five'") != std::string::npos; }));
    EXPECT_EQ(reloads(), 2);
    EXPECT_EQ(keyAt(0), 4);
    tracker.closeInput();  // live mode goes on without standard input
    save("rows 8\ntrack 0 nokey -1\n 0 6\n");
    ASSERT_TRUE(serveUntil([&] { return reloads() == 3; }));
    EXPECT_EQ(keyAt(0), 6);
}

}  // namespace
