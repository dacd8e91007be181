#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The command line of every Velmora tool, read the same way everywhere:
//   - options may come before, between or after the arguments; "--" ends the options;
//   - an option's values follow it ("--password P", "--range A B") or, for one value, are
//     joined with "=" ("--password=P"); values are taken as they stand, even when they start
//     with "-";
//   - a lone "-" and negative numbers ("-3", "-0.5") are arguments, not options;
//   - --help (or -h) prints the tool's help on standard output, --version "NAME VERSION";
//     both end the run with exit status 0;
//   - anything else that starts with "-" is a usage error: one line "NAME: what is wrong"
//     and a hint on standard error, exit status 2.
namespace cli {

enum ExitStatus : int { exitSuccess = 0, exitFailure = 1, exitUsage = 2 };

// The version of the whole project, as CMake's project() gives it.
const char* version();

// The paragraph every tool's help ends with.
inline constexpr const char* exitStatusHelp =
    "Exit status:\n"
    "  0  success\n"
    "  1  failure (the command ran and something went wrong)\n"
    "  2  usage error (unknown option, missing or surplus argument)\n";

struct OptionSpec {
    std::string name;    // "--password", "-C"
    int valueCount = 0;  // 0 for a switch
};

struct GivenOption {
    std::string name;
    std::vector<std::string> values;
};

class CommandLine {
public:
    // `help` is the whole --help text; the exit status paragraph is added to it.
    CommandLine(std::string program, std::string help, std::vector<OptionSpec> options);

    // Reads argv. Returns the exit status when the run ends here (--help, --version or a usage
    // error, already reported); nothing when the tool should go on.
    std::optional<int> parse(int argc, const char* const* argv);
    std::optional<int> parse(const std::vector<std::string>& args);

    const std::vector<std::string>& arguments() const { return arguments_; }
    // Every option given, in the order given.
    const std::vector<GivenOption>& options() const { return given_; }
    bool has(std::string_view name) const;
    // The first value of the last occurrence of `name`.
    std::optional<std::string> value(std::string_view name) const;

    const std::string& program() const { return program_; }
    std::string help() const;

    // "NAME: message" and the --help hint on standard error; returns exitUsage.
    int usageError(std::string_view message) const;
    // "NAME: message" on standard error; returns exitFailure.
    int failure(std::string_view message) const;

private:
    const OptionSpec* find(std::string_view name) const;

    std::string program_;
    std::string help_;
    std::vector<OptionSpec> specs_;
    std::vector<std::string> arguments_;
    std::vector<GivenOption> given_;
};

}  // namespace cli
