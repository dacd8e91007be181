/*
 * Reads whole files as raw bytes and replaces a text file in two writes. The previous text goes to
 * path + "~" first, then the new text to path, both through replaceFile.
 */
#include "TextFiles.h"

#include <fstream>
#include <sstream>

#include "sync/SyncFile.h"

std::optional<std::string> TextFiles::read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    // Only a read error counts as failure, so an empty file reads as an empty text.
    if (in.bad()) return std::nullopt;
    return text.str();
}

void TextFiles::replace(const std::string& path, const std::string& text, const std::string& previous) {
    replaceFile(path + "~", previous.data(), previous.size());
    replaceFile(path, text.data(), text.size());
}
