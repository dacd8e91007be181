/*
 * Splits a tool's arguments into plain arguments and recognised options, checking each option
 * against the spec list given at construction and taking exactly its declared number of values.
 * parse() clears the results of any earlier call, then fills arguments_ and given_ in command-line
 * order. has(), value(), arguments() and options() only read what the last parse() left. parse()
 * reports --help, --version and every usage error itself, then returns the exit status instead of
 * nothing. usageError() and failure() share the "NAME: message" line on standard error.
 */
#include "CommandLine.h"

#include <cctype>
#include <cstdio>

namespace cli {
namespace {

// "-3", "-0.5", "-.5": numbers, which some tools take as arguments (rows, values).
bool isNegativeNumber(std::string_view a) {
    // Accepts a digit after the dash, or a dot followed by a digit, so "-3" and "-.5" count as
    // numbers while "-." and "-x" do not.
    return a.size() > 1 && a[0] == '-' &&
           (std::isdigit(static_cast<unsigned char>(a[1])) != 0 ||
            (a[1] == '.' && a.size() > 2 && std::isdigit(static_cast<unsigned char>(a[2])) != 0));
}

}  // namespace

const char* version() { return VELMORA_VERSION; }

CommandLine::CommandLine(std::string program, std::string help, std::vector<OptionSpec> options)
    : program_(std::move(program)), help_(std::move(help)), specs_(std::move(options)) {}

std::string CommandLine::help() const {
    std::string text = help_;
    // Ends the help's last line before the blank line and the exit status paragraph; an empty help
    // gives just the blank line and the paragraph.
    if (!text.empty() && text.back() != '\n') text += '\n';
    return text + "\n" + exitStatusHelp;
}

const OptionSpec* CommandLine::find(std::string_view name) const {
    for (const OptionSpec& s : specs_)
        if (s.name == name) return &s;
    return nullptr;
}

std::optional<int> CommandLine::parse(int argc, const char* const* argv) {
    // Skips argv[0], the program's own name; with argc 0 both bounds are argv, giving an empty
    // list.
    return parse(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0)));
}

std::optional<int> CommandLine::parse(const std::vector<std::string>& args) {
    // Results of an earlier parse are dropped, so the same CommandLine can be parsed again.
    arguments_.clear();
    given_.clear();
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // These are arguments: a lone "-", anything not starting with '-', any negative number,
        // and everything after "--".
        if (optionsEnded || a.size() < 2 || a[0] != '-' || isNegativeNumber(a)) {
            arguments_.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        if (a == "--help" || a == "-h") {
            std::fputs(help().c_str(), stdout);
            // The flush turns a failed write to standard output into exit status 1.
            return std::fflush(stdout) == 0 ? exitSuccess : exitFailure;
        }
        if (a == "--version") {
            std::printf("%s %s\n", program_.c_str(), version());
            return std::fflush(stdout) == 0 ? exitSuccess : exitFailure;
        }
        // Only long options split, at the first '='. "--password=a=b" gives the name "--password"
        // and the value "a=b", while "-C=x" is looked up whole and is unknown.
        const std::size_t equals = a.rfind("--", 0) == 0 ? a.find('=') : std::string::npos;
        const std::string name = a.substr(0, equals);
        const OptionSpec* option = find(name);
        if (option == nullptr) return usageError("unknown option '" + name + "'");
        GivenOption given{name, {}};
        if (equals != std::string::npos) {
            if (option->valueCount != 1) {
                return usageError(option->valueCount == 0 ? "option '" + name + "' takes no value"
                                                        : "option '" + name + "' takes " +
                                                              std::to_string(option->valueCount) + " values");
            }
            given.values.push_back(a.substr(equals + 1));
        } else {
            // Counts the arguments left after this one. "--range A" with a two-value option has 1
            // left, fewer than 2, and is refused.
            if (args.size() - i - 1 < static_cast<std::size_t>(option->valueCount)) {
                return usageError("option '" + name + "' needs " +
                                  (option->valueCount == 1 ? std::string("a value")
                                                         : std::to_string(option->valueCount) + " values"));
            }
            given.values.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                args.begin() + static_cast<std::ptrdiff_t>(i) + 1 + option->valueCount);
            // Skips the consumed values, so "--password --help" takes "--help" as the password
            // rather than printing help.
            i += static_cast<std::size_t>(option->valueCount);
        }
        given_.push_back(std::move(given));
    }
    return std::nullopt;
}

bool CommandLine::has(std::string_view name) const {
    for (const GivenOption& g : given_)
        if (g.name == name) return true;
    return false;
}

std::optional<std::string> CommandLine::value(std::string_view name) const {
    for (auto it = given_.rbegin(); it != given_.rend(); ++it)
        if (it->name == name && !it->values.empty()) return it->values.front();
    return std::nullopt;
}

int CommandLine::usageError(std::string_view message) const {
    // Pending standard output goes out first, so it appears before the error message when both
    // streams share one terminal or file.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %.*s\nTry '%s --help' for more information.\n", program_.c_str(),
                 static_cast<int>(message.size()), message.data(), program_.c_str());
    return exitUsage;
}

int CommandLine::failure(std::string_view message) const {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %.*s\n", program_.c_str(), static_cast<int>(message.size()), message.data());
    return exitFailure;
}

}  // namespace cli
