#pragma once

// The velmora program run as a user would run it, driven from outside: with signals, and
// under an X server with real key events (xdotool).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace velmora_test {

using namespace std::chrono_literals;

const std::string kProgram = std::string(VELMORA_BINARY_DIR) + "/src/shell/velmora";

class Program {
public:
    // Starts velmora with the current environment, `set` entries replacing or adding
    // variables and `unset` names removed, in the show folder of the build.
    Program(const std::vector<std::string>& set, const std::vector<std::string>& unset)
        : Program({}, set, unset, std::string(VELMORA_BINARY_DIR) + "/show") {}

    // The same with arguments, in `folder` (left as it is when it does not exist); standard
    // error is kept apart from standard output.
    Program(const std::vector<std::string>& args, const std::vector<std::string>& set,
            const std::vector<std::string>& unset, const std::string& folder) {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            bool drop = false;
            for (const auto& s : set) drop |= s.substr(0, s.find('=')) == name;
            for (const auto& u : unset) drop |= u == name;
            if (!drop) env.push_back(entry);
        }
        env.insert(env.end(), set.begin(), set.end());
        std::vector<char*> envp;
        for (auto& entry : env) envp.push_back(entry.data());
        envp.push_back(nullptr);

        int out[2], err[2];
        if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        // It plays from the folder the build fills with the show's data, once there is one.
        if (access(folder.c_str(), F_OK) == 0) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        std::string path = kProgram;
        std::vector<std::string> words{path};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(err[1]);
        if (rc != 0) throw std::runtime_error("cannot start " + path);
        outFd = out[0];
        errFd = err[0];
        fcntl(outFd, F_SETFL, O_NONBLOCK);
        fcntl(errFd, F_SETFL, O_NONBLOCK);
    }

    ~Program() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(outFd);
        close(errFd);
    }

    // What the program has written to standard output so far.
    const std::string& output() {
        char buffer[512];
        ssize_t n;
        while ((n = read(outFd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
        return text;
    }

    // What the program has written to standard error so far.
    const std::string& errors() {
        char buffer[512];
        ssize_t n;
        while ((n = read(errFd, buffer, sizeof buffer)) > 0) errText.append(buffer, static_cast<size_t>(n));
        return errText;
    }

    // Waits until `ready` holds, at most `limit`.
    template <typename Condition>
    bool waitUntil(Condition ready, std::chrono::milliseconds limit = 20000ms) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (ready()) return true;
            std::this_thread::sleep_for(20ms);
        }
        return ready();
    }

    // The exit code, or -1 when it did not exit normally within the limit.
    int exitCode(std::chrono::milliseconds limit = 20000ms) {
        int status = 0;
        const bool exited = waitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit);
        if (!exited) return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // True once the program catches SIGTERM (SDL's handler is installed with the video driver).
    bool catchesTerm() const {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("SigCgt:", 0) == 0)
                return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1u;
        return false;
    }

    pid_t pid = -1;

private:
    int outFd = -1;
    int errFd = -1;
    std::string text;
    std::string errText;
};

inline std::string shell(const std::string& command) {
    std::string result;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) result += buffer;
        pclose(pipe);
    }
    return result;
}

inline int countTimeLines(const std::string& out) {
    static const std::regex line("time -?[0-9]+\\.[0-9]{6}\n");
    return static_cast<int>(std::distance(std::sregex_iterator(out.begin(), out.end(), line), std::sregex_iterator()));
}

// Real windows and key events need an X server (the test command runs CTest under xvfb-run).
class UnderX : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') GTEST_SKIP() << "no X display";
        if (shell("command -v xdotool").empty()) GTEST_SKIP() << "xdotool is missing";
    }

    // Starts the program on X and waits for its window; returns the X window id.
    std::string start(Program& program) {
        // By process as well as by name: other suites may run their own windows meanwhile.
        const std::string id = shell("timeout -k 2 20 xdotool search --sync --onlyvisible --pid " +
                                     std::to_string(program.pid) + " --name '^Velmora$' | head -n1");
        EXPECT_FALSE(id.empty()) << "no window named Velmora appeared";
        return id.substr(0, id.find('\n'));
    }
};

}  // namespace velmora_test
