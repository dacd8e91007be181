#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rartest {

using Bytes = std::vector<unsigned char>;

// The sample archives, or "" when the shared folder is not beside the repository.
std::string samplesDir();
Bytes readFile(const std::string& path);

struct Extracted {
    bool ok = false;
    Bytes data;
};
// The lookup the packed file system uses, over archive bytes in memory.
Extracted extract(const Bytes& archive, const std::string& name, const std::string& password);

std::uint32_t crcOf(const Bytes& data);

// Runs a command through the shell; returns its exit status and standard output.
struct CommandResult {
    int status = -1;
    std::string out;
};
CommandResult runCommand(const std::string& command);
bool haveCommand(const std::string& name);

}  // namespace rartest
