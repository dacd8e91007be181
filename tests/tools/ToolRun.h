#pragma once

// Runs programs as a user runs them from a shell, with their output kept apart.
#include <fstream>
#include <iterator>
#include <string>

#include "support/RunCommand.h"
#include "support/TempFolder.h"

namespace tooltest {

using velmora_test::CommandResult;
using velmora_test::shellQuoted;
using velmora_test::TempFolder;

inline std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs `command` through the shell in `folder` with a private window folder, no display and
// SDL's silent drivers, stopped after `seconds`.
inline CommandResult run(const std::string& command, const std::string& folder = ".", int seconds = 120) {
    TempFolder runtime("tools");
    velmora_test::CommandOptions options;
    options.folder = folder;
    options.unset = {"DISPLAY", "WAYLAND_DISPLAY", "VELMORA_ARCHIVE_PASSWORD"};
    options.environment = {"XDG_RUNTIME_DIR=" + runtime.path().string(), "SDL_VIDEODRIVER=offscreen",
                           "SDL_AUDIODRIVER=dummy"};
    options.errors = velmora_test::ErrorStream::Apart;
    options.limit = std::chrono::seconds(seconds);
    return velmora_test::runCommand(command, options);
}

}  // namespace tooltest
