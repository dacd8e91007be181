// What other processes can do to a window through the cross-process layer: send messages the
// window does not take, hold connections open without a word, or stop answering.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "CrossProcessFixture.h"
#include "platform/win/CrossProcessWindows.h"

namespace {

using namespace std::chrono_literals;
using namespace crossprocess;

class CrossProcessHardening : public ::testing::Test {
protected:
    TempFolder temp{"win"};
    std::string dir = temp.file("windows");
};

TEST_F(CrossProcessHardening, OnlyTheMessagesAWindowTakesReachIt) {
    // The window takes 0x501-0x506; its procedure answers 1000 + the message.
    Child child([dir = dir](int readyFd, int stopFd) {
        CrossProcessWindows windows(dir);
        windows.publish(
            &windows, "cls", "title", [](unsigned m, std::uintptr_t, std::intptr_t) { return 1000 + std::intptr_t(m); },
            [](unsigned m) { return m >= 0x501 && m <= 0x506; });
        signalReady(readyFd);
        serveUntilStopped(windows, stopFd);
        return 0;
    });
    ASSERT_TRUE(child.waitReady());
    CrossProcessWindows windows(dir);
    const auto window = windows.find("cls", "title");
    ASSERT_TRUE(window);
    struct Case {
        unsigned message;
        std::intptr_t answer;
    };
    // WM_CLOSE, WM_QUIT, WM_SYSCOMMAND and the neighbours of the range are answered 0.
    const Case cases[] = {{0x10, 0}, {0x12, 0}, {0x112, 0}, {0x500, 0}, {0x507, 0}, {0x501, 1000 + 0x501},
                          {0x506, 1000 + 0x506}};
    for (const Case& c : cases) {
        EXPECT_EQ(windows.send(*window, c.message, 0, 0), c.answer) << std::hex << c.message;
    }
    EXPECT_EQ(child.finish(), 0);
}

TEST_F(CrossProcessHardening, SilentConnectionsCannotLockOthersOut) {
    Child child = Child([dir = dir](int readyFd, int stopFd) {
        CrossProcessWindows windows(dir);
        windows.publish(&windows, "cls", "title", [](unsigned m, std::uintptr_t, std::intptr_t) { return std::intptr_t(m); });
        signalReady(readyFd);
        serveUntilStopped(windows, stopFd);
        return 0;
    });
    ASSERT_TRUE(child.waitReady());
    // Idle peers: twice as many connections as the window keeps waiting, none says a word.
    std::vector<int> idle;
    for (int i = 0; i < 32; ++i) {
        const int fd = rawConnect(onlySocket(dir));
        ASSERT_GE(fd, 0);
        idle.push_back(fd);
    }
    CrossProcessWindows windows(dir);
    windows.timeout = 3s;
    const auto window = windows.find("cls", "title");
    ASSERT_TRUE(window);
    for (unsigned m = 1; m <= 3; ++m) {
        EXPECT_EQ(windows.send(*window, m, 0, 0), std::intptr_t(m));
    }
    for (const int fd : idle) close(fd);
    EXPECT_EQ(child.finish(), 0);
}

TEST_F(CrossProcessHardening, APeerThatTimedOutIsNotWaitedOnUntilItAnswers) {
    // The owner counts the requests it gets, but serves them only when the parent says so
    // (a stopped process); afterwards it serves as usual.
    Child child([dir = dir](int readyFd, int stopFd) {
        CrossProcessWindows windows(dir);
        int requests = 0;
        windows.publish(&windows, "cls", "title", [&requests](unsigned, std::uintptr_t, std::intptr_t) {
            return std::intptr_t(++requests);
        });
        signalReady(readyFd);
        char c;
        if (read(stopFd, &c, 1) != 1) return 2;  // woken
        serveUntilStopped(windows, stopFd);
        return requests;
    });
    ASSERT_TRUE(child.waitReady());
    CrossProcessWindows windows(dir);
    windows.timeout = 100ms;
    const auto window = windows.find("cls", "title");
    ASSERT_TRUE(window);
    EXPECT_FALSE(windows.send(*window, 1, 0, 0));  // times out
    // Still owing that answer: the next messages are not sent at all, and the window is
    // still found (without a connection to probe it).
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(windows.send(*window, 1, 0, 0, 1s));
    }
    EXPECT_TRUE(windows.find("cls", "title"));
    child.wake();
    // Once it has answered the first one, it is waited on again: this is its second request.
    windows.timeout = 5s;
    std::optional<std::intptr_t> answer;
    for (int i = 0; i < 100 && !answer; ++i) {
        std::this_thread::sleep_for(20ms);
        answer = windows.send(*window, 1, 0, 0);
    }
    EXPECT_EQ(answer, 2);
    EXPECT_EQ(child.finish(), 2);
}

}  // namespace
