#include "TextFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

void writeRenamed(const std::string& path, const std::string& text) {
    const std::string temp = path + ".part-" + std::to_string(getpid());
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr) throw std::string("cannot write " + temp + ": " + std::strerror(errno));
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // The new text must be on disk before it replaces the old one.
    const bool flushed = std::fflush(f) == 0 && fsync(fileno(f)) == 0;
    if (std::fclose(f) != 0 || !written || !flushed) {
        std::remove(temp.c_str());
        throw std::string("cannot write " + temp);
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        std::remove(temp.c_str());
        throw std::string("cannot replace " + path + ": " + why);
    }
}

}  // namespace

std::optional<std::string> TextFiles::read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

void TextFiles::replace(const std::string& path, const std::string& text, const std::string& previous) {
    writeRenamed(path + "~", previous);
    writeRenamed(path, text);
}
