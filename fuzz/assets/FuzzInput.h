#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "assets/PackFS.h"

// Runs the harness in an empty folder, so names inside the input never reach real files.
inline void enterEmptyFolder() {
    static std::string folder = (std::filesystem::temp_directory_path() / "velmora-fuzz-XXXXXX").string();
    if (mkdtemp(folder.data()) != nullptr) std::filesystem::current_path(folder);
}

// The fuzz input as an opened asset.
struct FuzzFile {
    std::vector<unsigned char> bytes;
    MemFile file{};

    FuzzFile(const std::uint8_t* data, std::size_t size) : bytes(data, data + size) {
        file.size = static_cast<std::uint32_t>(bytes.size());
        file.data = bytes.data();
        file.pos = 0;
    }
};
