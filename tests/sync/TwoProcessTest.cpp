// The show and the tracker as two programs: a real velmora (off-screen, dummy audio) and
// velmora-tracker exchange rows and controls through their windows.
#include "sync/SyncTracks.h"

#include "../audio/OggFixture.h"
#include "SyncTestFiles.h"
#include "support/ChildProcess.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <regex>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using velmora_test::waitUntil;
namespace fs = std::filesystem;

const std::string binary = VELMORA_BINARY_DIR;
const std::string showProgram = binary + "/src/shell/velmora";
const std::string trackerProgram = binary + "/tools/tracker/velmora-tracker";

// A program with its own environment and working directory, a pipe on standard input and
// one for standard output and error together. SDL's own signal handling stays on: the show
// ends on SIGTERM through it.
class Program : public velmora_test::ChildProcess {
public:
    Program(std::vector<std::string> args, const std::string& cwd, const std::vector<std::string>& env)
        : ChildProcess(std::move(args), options(cwd, env)) {}

private:
    static velmora_test::ChildOptions options(const std::string& cwd, const std::vector<std::string>& env) {
        velmora_test::ChildOptions o;
        o.folder = cwd;
        o.environment = env;
        o.unset = {"SDL_NO_SIGNAL_HANDLERS"};
        o.errors = velmora_test::ErrorStream::WithOutput;
        return o;
    }
};

// The rows the tracker printed, in order.
std::vector<int> rowsIn(const std::string& text) {
    std::vector<int> rows;
    static const std::regex line("(^|\n)row (-?[0-9]+)(?=\n)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it) {
        rows.push_back(std::stoi((*it)[2]));
    }
    return rows;
}

// Counts the times the show opens its sync file.
class OpenWatch {
public:
    explicit OpenWatch(const std::string& dir) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        inotify_add_watch(fd_, dir.c_str(), IN_OPEN);
    }
    ~OpenWatch() { close(fd_); }
    int opens() {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
            for (char* p = buffer; p < buffer + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                if (e->len > 0 && std::string(e->name) == SyncTracks::fileName) ++count_;
                p += sizeof(inotify_event) + e->len;
            }
        }
        return count_;
    }

private:
    int fd_;
    int count_ = 0;
};

class ShowAndTracker : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(showDir + "/data");
        fs::create_directory(runtimeDir);
        chmod(runtimeDir.c_str(), 0700);
        // The generated show when the build has made it (its archive holds the music and
        // pictures); else a folder with just a stand-in music file.
        const std::string built = binary + "/show/rizoda.ra";
        if (fs::exists(built)) {
            fs::create_symlink(built, showDir + "/rizoda.ra");
        } else {
            oggfixture::writeFile(showDir + "/data/pelko_-_electric_sensations.ogg",
                                  oggfixture::toneFile(44100, 2, 44100 * 90, 440.0));
        }
        writeSync(1);
    }
    void writeSync(std::int32_t value) {
        SyncFileBuilder b(21, 4000);
        b.key(0, 0, 0).key(0, 120, value);
        b.file().write(showDir + "/data/" + SyncTracks::fileName);
    }
    std::vector<std::string> env() const {
        return {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "XDG_RUNTIME_DIR=" + runtimeDir};
    }

    TempFolder temp{"sync"};
    std::string showDir = temp.file("show");
    std::string runtimeDir = temp.file("run");
};

TEST_F(ShowAndTracker, RowsAndControlsGoBothWays) {
    Program show({showProgram}, showDir, env());
    ASSERT_TRUE(show.started());
    Program tracker({trackerProgram}, showDir, env());
    ASSERT_TRUE(tracker.started());

    // The tracker sees the rows the show plays, rising.
    ASSERT_TRUE(waitUntil([&] { return rowsIn(tracker.output()).size() >= 10; })) << tracker.output();
    const std::vector<int> first = rowsIn(tracker.output());
    EXPECT_TRUE(std::is_sorted(first.begin(), first.end()));
    EXPECT_LT(first.front(), first.back());

    OpenWatch watch(showDir + "/data");
    // Pause: music time stands still, so no further row arrives.
    tracker.write("pause\n");
    ASSERT_TRUE(waitUntil([&] { return tracker.output().find("paused\n") != std::string::npos; }));
    std::this_thread::sleep_for(300ms);
    const std::size_t pausedCount = rowsIn(tracker.output()).size();
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(rowsIn(tracker.output()).size(), pausedCount) << "rows went on while paused";
    EXPECT_EQ(watch.opens(), 0);

    // A jump while paused moves the show to the row: the show reports exactly that row and
    // stays there; the sync file is read again.
    tracker.write("jump 120\n");
    ASSERT_TRUE(waitUntil([&] { return rowsIn(tracker.output()).size() > pausedCount; })) << tracker.output();
    std::this_thread::sleep_for(500ms);
    std::vector<int> rows = rowsIn(tracker.output());
    ASSERT_EQ(rows.size(), pausedCount + 1) << tracker.output();
    EXPECT_EQ(rows.back(), 120);
    EXPECT_EQ(watch.opens(), 1);

    // Play from row 960 after an edit: the file is read again and the rows go on from there.
    writeSync(2);
    const int opensBefore = watch.opens();
    tracker.write("play 960\n");
    ASSERT_TRUE(waitUntil([&] { return rowsIn(tracker.output()).size() > pausedCount + 5; })) << tracker.output();
    rows = rowsIn(tracker.output());
    EXPECT_GE(rows[pausedCount + 1], 960);
    EXPECT_LT(rows[pausedCount + 1], 1000);
    EXPECT_GT(rows.back(), rows[pausedCount + 1]);
    EXPECT_EQ(watch.opens(), opensBefore + 1);

    // Reload re-reads the edited file.
    writeSync(3);
    tracker.write("reload\n");
    ASSERT_TRUE(waitUntil([&] { return tracker.output().find("reloaded\n") != std::string::npos; }));
    EXPECT_EQ(watch.opens(), opensBefore + 2);

    // A file the show cannot use: both say why, once, and the show plays on with what it had.
    std::vector<std::uint8_t> cut = SyncFileBuilder(21, 4000).bytes();
    cut.resize(1000);
    writeBytes(showDir + "/data/" + SyncTracks::fileName, cut);
    const std::string why = std::string("sync file data/") + SyncTracks::fileName +
                            ": shorter than its header says (21 tracks of 4000 rows need 420297 bytes, the file has 1000)";
    tracker.write("reload\n");
    ASSERT_TRUE(waitUntil([&] { return tracker.output().find("velmora-tracker: " + why + "\n") != std::string::npos; }))
        << tracker.output();
    ASSERT_TRUE(waitUntil([&] {
        return show.output().find("velmora: " + why + "; the show keeps the tracks it had\n") != std::string::npos;
    })) << show.output();
    std::this_thread::sleep_for(200ms);
    const std::string said = show.output();
    EXPECT_EQ(said.find("velmora: sync file"), said.rfind("velmora: sync file")) << "said once: " << said;

    // Both end cleanly; the window directory is left empty.
    tracker.write("quit\n");
    EXPECT_EQ(tracker.wait(10s), 0);
    show.signal(SIGTERM);
    EXPECT_EQ(show.wait(10s), 0);
    EXPECT_TRUE(fs::is_empty(runtimeDir + "/velmora-windows"));
}

TEST_F(ShowAndTracker, AnotherUserCannotFindOrMessageTheShow) {
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs root and setpriv";
    Program show({showProgram}, showDir, env());
    ASSERT_TRUE(show.started());
    // Wait until the show's window is up: a tracker of this user can reach it.
    ASSERT_TRUE(waitUntil([&] {
        Program probe({trackerProgram, "reload"}, showDir, env());
        return probe.wait(10s) == 0;
    }));
    OpenWatch watch(showDir + "/data");
    // The same command as the user nobody, pointed at the show's own directory, and with its own.
    for (const std::string& runtime : {runtimeDir, std::string("/nonexistent")}) {
        Program other({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", trackerProgram, "reload"},
                      "/", {"SDL_AUDIODRIVER=dummy", "XDG_RUNTIME_DIR=" + runtime});
        EXPECT_EQ(other.wait(10s), 1) << runtime;
    }
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(watch.opens(), 0) << "the show obeyed another user";
    show.signal(SIGTERM);
    EXPECT_EQ(show.wait(10s), 0);
}

}  // namespace
