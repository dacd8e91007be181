#pragma once

// The velmora program run as a user would run it, driven from outside: with signals, and
// under an X server with real key events (xdotool).
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/ChildProcess.h"
#include "support/RunCommand.h"
#include "support/WaitUntil.h"

namespace velmora_test {

using namespace std::chrono_literals;

const std::string kProgram = std::string(VELMORA_BINARY_DIR) + "/src/shell/velmora";

class Program : public ChildProcess {
public:
    // Starts velmora with the current environment, `set` entries replacing or adding
    // variables and `unset` names removed, in the show folder of the build.
    Program(const std::vector<std::string>& set, const std::vector<std::string>& unset)
        : Program({}, set, unset, std::string(VELMORA_BINARY_DIR) + "/show") {}

    // The same with arguments, in `folder` (left as it is when it does not exist); standard
    // error is kept apart from standard output.
    Program(const std::vector<std::string>& args, const std::vector<std::string>& set,
            const std::vector<std::string>& unset, const std::string& folder)
        : ChildProcess(words(args), options(set, unset, folder)) {
        if (!started()) throw std::runtime_error("cannot start " + kProgram);
    }

    // True once the program catches SIGTERM (SDL's handler is installed with the video driver).
    bool catchesTerm() const {
        std::ifstream status("/proc/" + std::to_string(pid()) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("SigCgt:", 0) == 0)
                return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1u;
        return false;
    }

private:
    static std::vector<std::string> words(const std::vector<std::string>& args) {
        std::vector<std::string> all{kProgram};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }
    static ChildOptions options(const std::vector<std::string>& set, const std::vector<std::string>& unset,
                                const std::string& folder) {
        ChildOptions o;
        o.environment = set;
        o.unset = unset;
        // It plays from the folder the build fills with the show's data, once there is one.
        if (access(folder.c_str(), F_OK) == 0) o.folder = folder;
        return o;
    }
};

// Standard output of a command line.
inline std::string shell(const std::string& command) { return runCommand(command).out; }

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
                                     std::to_string(program.pid()) + " --name '^Velmora$' | head -n1");
        EXPECT_FALSE(id.empty()) << "no window named Velmora appeared";
        return id.substr(0, id.find('\n'));
    }
};

}  // namespace velmora_test
