/*
 * TempFolder makes a uniquely named folder with mkdtemp and removes its whole tree on destruction.
 * WorkingFolder switches the working folder and restores the saved one on destruction.
 */
#include "TempFolder.h"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

namespace velmora_test {

TempFolder::TempFolder(const std::string& tag) {
    std::string pattern = (std::filesystem::temp_directory_path() / ("velmora-" + tag + "-XXXXXX")).string();
    // mkdtemp fills the X's in place, so pattern then holds the path it made.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder " + pattern);
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;  // a test that made parts unreadable must not end in a throw here
    std::filesystem::remove_all(path_, ignored);
}

WorkingFolder::WorkingFolder(const std::filesystem::path& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
}

WorkingFolder::~WorkingFolder() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
}

}  // namespace velmora_test
