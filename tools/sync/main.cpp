// velmora-sync: the sync file as text and back, and the values the show reads from it.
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

namespace {

const char* const usage =
    "usage: velmora-sync dump FILE          write the sync file as text to standard output\n"
    "       velmora-sync build TEXT FILE    make the sync file from its text\n"
    "       velmora-sync eval FILE ROW...   per ROW: the row, then each track's value and active flag\n";

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw "cannot open " + path + ": " + std::strerror(errno);
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        throw "cannot read " + path;
    }
    return text.str();
}

int dump(const std::string& path) {
    SyncFile file;
    std::string why;
    if (!file.read(path, &why)) {
        throw why;
    }
    std::cout << SyncText::format(file);
    return std::cout.flush() ? 0 : 1;
}

int build(const std::string& textPath, const std::string& outPath) {
    SyncText::parse(readText(textPath), textPath).write(outPath);
    return 0;
}

int eval(const std::string& path, int count, char** rows) {
    SyncTracks tracks;
    std::string why;
    if (!tracks.loadPath(path, &why)) {
        throw why;
    }
    tracks.bake();
    for (int i = 0; i < count; ++i) {
        const char* text = rows[i];
        char* end = nullptr;
        errno = 0;
        const double row = std::strtod(text, &end);
        if (end == text || *end != '\0' || errno == ERANGE || !std::isfinite(row)) {
            throw std::string("bad row '") + text + "'";
        }
        tracks.setRow(static_cast<float>(row));
        std::printf("%s", text);
        for (int t = 0; t < tracks.trackCount(); ++t) {
            std::printf("\t%.9g\t%d", static_cast<double>(tracks.value(t)), tracks.active(t) ? 1 : 0);
        }
        std::printf("\n");
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::string command = argc > 1 ? argv[1] : "";
        if (command == "dump" && argc == 3) {
            return dump(argv[2]);
        }
        if (command == "build" && argc == 4) {
            return build(argv[2], argv[3]);
        }
        if (command == "eval" && argc >= 3) {
            return eval(argv[2], argc - 3, argv + 3);
        }
        std::fputs(usage, stderr);
        return 2;
    } catch (const std::string& text) {
        std::fprintf(stderr, "velmora-sync: %s\n", text.c_str());
        return 1;
    }
}
