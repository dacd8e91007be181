#pragma once

#include <optional>
#include <string>

// Reading and safely replacing the editor's text files.
namespace TextFiles {

// The whole file, or nothing when it cannot be read.
std::optional<std::string> read(const std::string& path);

// Writes text to path under a temporary name beside it and renames it over path, so readers
// see the old text or the new, never half; the text it replaces is kept as path + "~". Throws
// a text naming the file when writing fails (path is then unchanged).
void replace(const std::string& path, const std::string& text, const std::string& previous);

}  // namespace TextFiles
