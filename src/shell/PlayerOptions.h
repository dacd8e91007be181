#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/ShowSettings.h"

// The command line of velmora: [OPTIONS] [SHOW_DIR], options in any order.
struct PlayerOptions {
    bool help = false;
    bool version = false;
    bool check = false;
    std::optional<std::string> showDir;
    ShowSettings settings;
};

// Exit codes of velmora.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Parses the arguments after the program name. A usage error gives nothing and one line
// naming the bad option or argument in `error`.
std::optional<PlayerOptions> parsePlayerOptions(const std::vector<std::string_view>& args, std::string& error);

// The --help text (ends with a newline).
std::string playerUsage();

// Where a show folder is looked for, in order: SHOW_DIR when given; else the current folder
// when it holds the show (rizoda.ra or data/); else the installed show.
struct ShowFolderSearch {
    std::optional<std::string> found;
    // One line naming the places looked at, when nothing was found (without the program's name).
    std::string error;
};
bool holdsShow(const std::string& folder);
ShowFolderSearch findShowFolder(const std::optional<std::string>& given, const std::string& current,
                                const std::string& installed);
