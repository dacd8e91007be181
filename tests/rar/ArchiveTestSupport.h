#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/RunCommand.h"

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

// Commands through the shell: their exit status and standard output.
using velmora_test::CommandResult;
using velmora_test::runCommand;
bool haveCommand(const std::string& name);

}  // namespace rartest
