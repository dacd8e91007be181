#pragma once

// Runs a shell command line to its end and hands back what it printed and how it ended, as
// `$(...)` and `$?` do in a shell.
#include <chrono>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace velmora_test {

struct CommandOptions {
    std::string folder;                    // where it runs; empty: the test's working folder
    std::vector<std::string> environment;  // "NAME=VALUE" entries, replacing inherited ones
    std::vector<std::string> unset;        // names left out of the inherited environment
    // Standard error shows in the test's log unless kept apart in `err` or mixed into `out`.
    ErrorStream errors = ErrorStream::Inherited;
    // Longer than this, it is killed with all it started and reported as status -1.
    std::chrono::milliseconds limit = std::chrono::seconds(120);
};

struct CommandResult {
    int status = -1;  // exit status, 128 + the signal that ended it, or -1 (did not run, ran over)
    std::string out;
    std::string err;  // with ErrorStream::Apart
};

// Runs `command` with /bin/sh, its standard input empty.
CommandResult runCommand(const std::string& command, const CommandOptions& options = {});

// `text` in single quotes for the shell, whatever it holds.
std::string shellQuoted(const std::string& text);

}  // namespace velmora_test
