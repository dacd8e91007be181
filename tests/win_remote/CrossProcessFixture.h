#pragma once

// Helpers of the cross-process window tests: child processes that own windows, raw
// connections to a window's socket.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/win/CrossProcessWindows.h"
#include "support/TempFolder.h"

namespace crossprocess {

namespace fs = std::filesystem;

using velmora_test::TempFolder;

// A child process that runs body and then exits with its result; its end of a pipe closes
// when it exits, and it stops on its own after 20 s so nothing can hang the suite.
class Child {
public:
    explicit Child(const std::function<int(int readyFd, int stopFd)>& body) {
        int ready[2];
        int stop[2];
        if (pipe(ready) != 0 || pipe(stop) != 0) throw std::string("pipe failed");
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(stop[1]);
            alarm(20);
            _exit(body(ready[1], stop[0]));
        }
        close(ready[1]);
        close(stop[0]);
        readyFd_ = ready[0];
        stopFd_ = stop[1];
    }
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(readyFd_);
        close(stopFd_);
    }
    // Waits (at most 10 s) for the child's one-byte "ready".
    bool waitReady() {
        pollfd p{readyFd_, POLLIN, 0};
        char c = 0;
        return poll(&p, 1, 10000) == 1 && read(readyFd_, &c, 1) == 1;
    }
    // Tells the child to stop and returns its exit code.
    // Sends the child one byte on its stop pipe without closing it.
    void wake() {
        const char c = 1;
        (void)!write(stopFd_, &c, 1);
    }
    int finish() {
        close(stopFd_);
        stopFd_ = -1;
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    void kill9() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int readyFd_ = -1;
    int stopFd_ = -1;
};

inline void signalReady(int fd) {
    const char c = 1;
    (void)!write(fd, &c, 1);
}

// Serves requests until the parent says stop.
inline void serveUntilStopped(CrossProcessWindows& windows, int stopFd) {
    for (;;) {
        windows.serviceRequests();
        pollfd p{stopFd, POLLIN, 0};
        if (poll(&p, 1, 1) == 1) return;
    }
}

// Raw packets straight to a window's socket, bypassing the client's own checks.
inline int rawConnect(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

inline std::string onlySocket(const std::string& dir) {
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().extension() == ".sock") return e.path().string();
    }
    return {};
}

}  // namespace crossprocess
