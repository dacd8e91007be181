#pragma once

// Runs programs as a user runs them from a shell, with their output kept apart.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tooltest {

// A folder of its own for one test, removed with it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-tools-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

inline std::string quoted(const std::string& text) {
    std::string q = "'";
    for (const char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Ran {
    int status = -1;  // exit status, or -1 when killed by a signal
    std::string out;
    std::string err;
};

// Runs `command` through the shell in `folder` with a private window folder, no display and
// SDL's silent drivers, stopped after `seconds`.
inline Ran run(const std::string& command, const std::string& folder = ".", int seconds = 120) {
    TempDir scratch;
    const std::string out = scratch.path() + "/out", err = scratch.path() + "/err";
    ::mkdir((scratch.path() + "/run").c_str(), 0700);
    const std::string line = "cd " + quoted(folder) + " && env -u DISPLAY -u WAYLAND_DISPLAY -u VELMORA_ARCHIVE_PASSWORD" +
                             " XDG_RUNTIME_DIR=" + quoted(scratch.path() + "/run") +
                             " SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout -k 5 " +
                             std::to_string(seconds) + " sh -c " + quoted(command) + " >" + quoted(out) + " 2>" +
                             quoted(err) + " </dev/null";
    const int status = std::system(line.c_str());
    Ran ran;
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ran.out = readAll(out);
    ran.err = readAll(err);
    return ran;
}

}  // namespace tooltest
