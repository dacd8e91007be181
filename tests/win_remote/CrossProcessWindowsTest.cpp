/*
 * Tests of CrossProcessWindows. A process publishes a window into a shared directory as a socket
 * plus an entry; other processes find it there by class and title and send it messages, which the
 * owner's procedure answers. Most tests fork a Child that publishes a window, writes a ready byte
 * on a pipe and serves requests until the parent closes the stop pipe. The parent then finds and
 * messages it through its own CrossProcessWindows on the same directory. Other tests check the
 * directory's permissions and default location, cleanup after a killed owner, timeouts, nested
 * requests between two processes, raw malformed packets, and the refusal of another user.
 */
#include "platform/win/CrossProcessWindows.h"

#include "CrossProcessFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using namespace crossprocess;

// Value a request must carry in its first four bytes. The raw-packet tests copy it in to build a
// request the window accepts.
constexpr std::uint32_t requestMagic = 0x31574D56;

// A child owning a window "cls"/"title" whose procedure answers message + wParam + lParam.
Child adder(const std::string& dir, const std::string& cls = "cls", const std::string& title = "title") {
    // The child writes ready even when publish failed, so the parent does not wait out the full 10
    // s. Exit code 3 then reports the failure through finish.
    return Child([=](int readyFd, int stopFd) {
        CrossProcessWindows windows(dir);
        const bool ok = windows.publish(&windows, cls, title, [](unsigned m, std::uintptr_t w, std::intptr_t l) {
            return static_cast<std::intptr_t>(m) + static_cast<std::intptr_t>(w) + l;
        });
        signalReady(readyFd);
        if (!ok) return 3;
        serveUntilStopped(windows, stopFd);
        return 0;
    });
}

class CrossProcess : public ::testing::Test {
protected:
    TempFolder temp{"win"};
    std::string dir = temp.file("windows");
};

TEST_F(CrossProcess, FindsByClassAndTitleAndCarriesTheResult) {
    Child child = adder(dir);
    ASSERT_TRUE(child.waitReady());
    CrossProcessWindows windows(dir);
    EXPECT_FALSE(windows.find("cls", "other"));
    EXPECT_FALSE(windows.find("other", "title"));
    ASSERT_TRUE(windows.find(nullptr, "title"));
    ASSERT_TRUE(windows.find("cls", nullptr));
    const auto window = windows.find("cls", "title");
    ASSERT_TRUE(window);
    EXPECT_EQ(window->className, "cls");
    EXPECT_EQ(window->title, "title");
    // The owner adds message, wParam and lParam: 0x501 + 120 + 0.
    EXPECT_EQ(windows.send(*window, 0x501, 120, 0), 0x501 + 120);
    // Full-width parameters survive the trip.
    EXPECT_EQ(windows.send(*window, 1, 0xFFFFFFFFu, -5), 1 + 0xFFFFFFFFll - 5);
    // finish closes the stop pipe, so serveUntilStopped returns and the child exits normally.
    EXPECT_EQ(child.finish(), 0);
    // Withdrawn on exit: nothing is left to find.
    EXPECT_FALSE(windows.find("cls", "title"));
    // The socket and the entry are both gone.
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(CrossProcess, DirectoryIsPrivate) {
    CrossProcessWindows windows(dir);
    // Construction leaves the directory with mode 0700.
    ASSERT_TRUE(windows.enabled());
    struct stat info {};
    ASSERT_EQ(stat(dir.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // A directory others may enter, one of another user, or a link are refused.
    const std::string open = temp.file("open");
    // A 0755 directory is refused, and so is a symlink, even one that points at the valid private
    // directory.
    mkdir(open.c_str(), 0755);
    EXPECT_FALSE(CrossProcessWindows(open).enabled());
    const std::string link = temp.file("link");
    symlink(dir.c_str(), link.c_str());
    EXPECT_FALSE(CrossProcessWindows(link).enabled());
    // Giving the directory to another owner needs root. A disabled instance also refuses to
    // publish.
    if (geteuid() == 0) {
        const std::string foreign = temp.file("foreign");
        mkdir(foreign.c_str(), 0700);
        ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
        CrossProcessWindows refused(foreign);
        EXPECT_FALSE(refused.enabled());
        EXPECT_FALSE(refused.publish(&refused, "a", "b", [](unsigned, std::uintptr_t, std::intptr_t) { return 0; }));
    }
}

TEST_F(CrossProcess, DefaultDirectoryFollowsTheRuntimeDirectory) {
    // XDG_RUNTIME_DIR is saved and restored so that later tests in this process keep their private
    // runtime directory.
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string keep = saved != nullptr ? saved : "";
    setenv("XDG_RUNTIME_DIR", "/run/user/1234", 1);
    // With the variable set, the directory is a fixed name under it. Without it, the directory
    // goes under /tmp, with the effective uid appended.
    EXPECT_EQ(CrossProcessWindows::defaultDirectory(), "/run/user/1234/velmora-windows");
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(CrossProcessWindows::defaultDirectory(), "/tmp/velmora-windows-" + std::to_string(geteuid()));
    if (saved != nullptr) setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
}

TEST_F(CrossProcess, CrashedOwnerLeavesNothingThatBreaksTheNextLookup) {
    Child crashed = adder(dir);
    ASSERT_TRUE(crashed.waitReady());
    // SIGKILL gives the owner no chance to withdraw, so its socket and entry stay behind.
    crashed.kill9();
    EXPECT_FALSE(fs::is_empty(dir));  // its socket and entry are still there
    // A new owner with the same class and title publishes despite the stale files, and the lookup
    // reaches it: 1 + 2 + 3 = 6.
    Child fresh = adder(dir);
    ASSERT_TRUE(fresh.waitReady());
    CrossProcessWindows windows(dir);
    const auto window = windows.find("cls", "title");
    ASSERT_TRUE(window);
    EXPECT_EQ(windows.send(*window, 1, 2, 3), 6);
    EXPECT_EQ(fresh.finish(), 0);
    EXPECT_FALSE(windows.find("cls", "title"));
    // Once the fresh owner has exited, the stale files are gone too.
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(CrossProcess, SilentOwnerGivesUpInBoundedTime) {
    // Publishes, then never pumps.
    Child silent([dir = dir](int readyFd, int stopFd) {
        CrossProcessWindows windows(dir);
        windows.publish(&windows, "cls", "title", [](unsigned, std::uintptr_t, std::intptr_t) { return 1; });
        signalReady(readyFd);
        // The child blocks here until finish closes the pipe and read returns 0, never serving the
        // request.
        char c;
        (void)!read(stopFd, &c, 1);
        return 0;
    });
    ASSERT_TRUE(silent.waitReady());
    CrossProcessWindows windows(dir);
    windows.timeout = 150ms;
    const auto window = windows.find("cls", "title");
    ASSERT_TRUE(window);
    const auto start = std::chrono::steady_clock::now();
    // With no answer within 150 ms, send returns an empty optional; 5 s is a loose upper bound.
    EXPECT_FALSE(windows.send(*window, 1, 0, 0));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(silent.finish(), 0);
}

TEST_F(CrossProcess, TwoProcessesMessagingEachOtherDoNotWaitOnEachOther) {
    // The child's procedure asks the parent's window something before it answers; the parent
    // is inside send at that moment and must serve the nested request.
    Child child([dir = dir](int readyFd, int stopFd) {
        CrossProcessWindows windows(dir);
        windows.timeout = 3s;
        // Trace: the parent sends 7 with wParam 4. This procedure finds the parent and sends it 7
        // with 40; the parent's procedure returns 40, and this one answers 41.
        windows.publish(&windows, "child", "child", [&windows](unsigned m, std::uintptr_t w, std::intptr_t) {
            const auto parent = windows.find("parent", "parent");
            const auto inner = parent ? windows.send(*parent, m, w * 10, 0) : std::nullopt;
            return inner ? *inner + 1 : -1;
        });
        signalReady(readyFd);
        serveUntilStopped(windows, stopFd);
        return 0;
    });
    ASSERT_TRUE(child.waitReady());
    CrossProcessWindows windows(dir);
    windows.timeout = 3s;
    int nested = 0;
    ASSERT_TRUE(windows.publish(&windows, "parent", "parent", [&nested](unsigned, std::uintptr_t w, std::intptr_t) {
        ++nested;
        return static_cast<std::intptr_t>(w);
    }));
    const auto window = windows.find("child", "child");
    ASSERT_TRUE(window);
    // The parent has to serve the nested request while it waits inside send. Otherwise both sides
    // would wait until their 3 s timeouts.
    EXPECT_EQ(windows.send(*window, 7, 4, 0), 41);
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(child.finish(), 0);
}

TEST_F(CrossProcess, MalformedAndOversizedRequestsAreDropped) {
    // The window is published in this process, so each serviceRequests call here answers whatever
    // is pending and returns how many it served.
    CrossProcessWindows windows(dir);
    int calls = 0;
    ASSERT_TRUE(windows.publish(&windows, "cls", "title", [&calls](unsigned, std::uintptr_t, std::intptr_t) {
        ++calls;
        return 9;
    }));
    const std::string path = onlySocket(dir);
    ASSERT_FALSE(path.empty());
    struct Bad {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    // 24 zero bytes headed by the magic value form a well-formed request. The bad cases are 4096
    // bytes, a first byte flipped, 3 bytes, and nothing at all.
    std::vector<unsigned char> good(24, 0);
    std::memcpy(good.data(), &requestMagic, 4);
    std::vector<unsigned char> oversized = good;
    oversized.resize(4096, 0);
    std::vector<unsigned char> wrongMagic = good;
    wrongMagic[0] ^= 0xFF;
    const Bad bad[] = {{"short", {1, 2, 3}}, {"oversized", oversized}, {"wrong magic", wrongMagic}, {"empty", {}}};
    for (const Bad& b : bad) {
        const int fd = rawConnect(path);
        ASSERT_GE(fd, 0);
        if (!b.bytes.empty()) ASSERT_EQ(send(fd, b.bytes.data(), b.bytes.size(), 0), static_cast<ssize_t>(b.bytes.size()));
        else shutdown(fd, SHUT_WR);
        EXPECT_EQ(windows.serviceRequests(), 0) << b.what;
        char reply[64];
        // recv returning 0 without waiting means the window had already closed the connection, and
        // sent no reply, when serviceRequests returned.
        EXPECT_EQ(recv(fd, reply, sizeof reply, MSG_DONTWAIT), 0) << b.what << ": connection closed without reply";
        close(fd);
    }
    EXPECT_EQ(calls, 0);
    // The window still serves a well-formed request.
    const int fd = rawConnect(path);
    ASSERT_EQ(send(fd, good.data(), good.size(), 0), 24);
    EXPECT_EQ(windows.serviceRequests(), 1);
    char reply[64];
    // A served request gets a 16-byte reply.
    EXPECT_EQ(recv(fd, reply, sizeof reply, 0), 16);
    close(fd);
    EXPECT_EQ(calls, 1);
}

TEST_F(CrossProcess, AnotherUserCannotFindOrMessageTheWindow) {
    // Acting as uid 65534 needs root, so the test is skipped without it.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    CrossProcessWindows windows(dir);
    std::atomic<int> calls = 0;
    ASSERT_TRUE(windows.publish(&windows, "cls", "title", [&calls](unsigned, std::uintptr_t, std::intptr_t) {
        ++calls;
        return 1;
    }));
    const std::string path = onlySocket(dir);
    // As nobody: the directory cannot be listed, so the window is not found.
    Child finder([dir = dir](int readyFd, int) {
        // Exit codes: 10 means the uid switch failed, 1 means the window was found, and 0 is the
        // expected refusal.
        if (setgid(65534) != 0 || setuid(65534) != 0) return 10;
        CrossProcessWindows other(dir);
        signalReady(readyFd);
        return other.find("cls", "title") ? 1 : 0;
    });
    ASSERT_TRUE(finder.waitReady());
    EXPECT_EQ(finder.finish(), 0);
    // Even with the directory opened up, a well-formed request from nobody is refused.
    chmod(dir.c_str(), 0755);
    Child sender([path](int readyFd, int) {
        if (setgid(65534) != 0 || setuid(65534) != 0) return 10;
        std::vector<unsigned char> good(24, 0);
        std::memcpy(good.data(), &requestMagic, 4);
        const int fd = rawConnect(path);
        signalReady(readyFd);
        // Failing to connect or to send also counts as refused, giving exit code 0. Only a reply
        // within 5 s gives 1.
        if (fd < 0) return 0;
        if (send(fd, good.data(), good.size(), 0) != 24) return 0;
        pollfd p{fd, POLLIN, 0};
        char reply[64];
        return poll(&p, 1, 5000) == 1 && recv(fd, reply, sizeof reply, 0) > 0 ? 1 : 0;
    });
    ASSERT_TRUE(sender.waitReady());
    // The parent serves for a while, 50 rounds with a 2 ms sleep each, so any request from the
    // sender would be handled.
    for (int i = 0; i < 50; ++i) {
        windows.serviceRequests();
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(sender.finish(), 0);
    EXPECT_EQ(calls, 0);
    // The directory gets back its private mode.
    chmod(dir.c_str(), 0700);
}

}  // namespace
