// velmora-sync: the sync file as text and back, and the values the show reads from it.
#include "CommandLine.h"
#include "sync/SyncFile.h"
#include "sync/SyncText.h"
#include "sync/SyncTracks.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Every command's own errors are thrown as std::string and turned into a failure exit by main.
const char* const help =
    "Usage: velmora-sync dump FILE\n"
    "  or:  velmora-sync build TEXT FILE\n"
    "  or:  velmora-sync eval FILE ROW...\n"
    "\n"
    "The show's sync file as text and back, and the values the show reads from it.\n"
    "\n"
    "Commands:\n"
    "  dump FILE            write the sync file as text to standard output\n"
    "  build TEXT FILE      make the sync file from its text\n"
    "  eval FILE ROW...     per ROW: the row, then each track's value and active flag\n"
    "\n"
    "Options, before or after the command and its arguments:\n"
    "  -h, --help           show this help and exit\n"
    "  --version            show the version and exit\n";

// Reads the whole file as bytes; errors throw a std::string built with operator+.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // errno is read right after the failed open, so the reason belongs to that open.
        throw "cannot open " + path + ": " + std::strerror(errno);
    }
    std::ostringstream text;
    text << in.rdbuf();
    // Only a hard read error sets bad; a short or empty file returns what was read.
    if (in.bad()) {
        throw "cannot read " + path;
    }
    return text.str();
}

int dump(const std::string& path) {
    SyncFile file;
    std::string why;
    if (!file.read(path, &why)) {
        // SyncFile::read puts its reason in why, which is thrown for main to report.
        throw why;
    }
    std::cout << SyncText::format(file);
    // A failed flush, for example into a closed pipe, gives exit status 1.
    return std::cout.flush() ? 0 : 1;
}

int build(const std::string& textPath, const std::string& outPath) {
    // The text's path is passed along with its contents so parse can name the file in its errors.
    SyncText::parse(readText(textPath), textPath).write(outPath);
    return 0;
}

int eval(const std::string& path, const std::vector<std::string>& rows) {
    SyncTracks tracks;
    std::string why;
    if (!tracks.loadPath(path, &why)) {
        throw why;
    }
    // Baking runs once, before any row is set, so that every row reads from the same baked tracks.
    tracks.bake();
    for (const std::string& given : rows) {
        const char* text = given.c_str();
        char* end = nullptr;
        // errno is cleared so that an ERANGE seen after strtod comes from this call.
        errno = 0;
        const double row = std::strtod(text, &end);
        // Rejects an empty argument, trailing characters ("12.5x" stops at 'x'), overflow, inf and
        // nan.
        if (end == text || *end != '\0' || errno == ERANGE || !std::isfinite(row)) {
            throw std::string("bad row '") + text + "'";
        }
        tracks.setRow(static_cast<float>(row));
        std::printf("%s", text);
        for (int t = 0; t < tracks.trackCount(); ++t) {
            // %.9g prints enough digits to give back the same float.
            std::printf("\t%.9g\t%d", static_cast<double>(tracks.value(t)), tracks.active(t) ? 1 : 0);
        }
        std::printf("\n");
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    cli::CommandLine line("velmora-sync", help, {});
    if (const auto status = line.parse(argc, argv)) return *status;
    const std::vector<std::string>& args = line.arguments();
    const std::string command = args.empty() ? "" : args[0];
    try {
        // Each command runs only with its exact argument count; otherwise control falls through to
        // the usage messages below.
        if (command == "dump" && args.size() == 2) {
            return dump(args[1]);
        }
        if (command == "build" && args.size() == 3) {
            return build(args[1], args[2]);
        }
        // eval with no rows loads and bakes the file and prints nothing.
        if (command == "eval" && args.size() >= 2) {
            return eval(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
        }
    } catch (const std::string& text) {
        return line.failure(text);
    }
    if (command.empty()) return line.usageError("no command given");
    if (command == "dump" || command == "build" || command == "eval")
        return line.usageError("wrong number of arguments for " + command);
    // Reached for any word that is not a command, including one given with valid-looking
    // arguments.
    return line.usageError("unknown command '" + command + "'");
}
