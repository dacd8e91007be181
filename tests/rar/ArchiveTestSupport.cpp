/*
 * Shared helpers for the archive tests: they find the sample archive folder, read files into byte
 * vectors, run the member lookup over archive bytes held in memory, and compute CRC-32. The
 * extract helper copies the lookup's output buffer into an Extracted and releases the buffer with
 * std::free.
 */
#include "ArchiveTestSupport.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "rar/ByteSource.h"
#include "rar/Crc32.h"
#include "rar/RarExtract.h"

namespace rartest {

// An empty result means README.md is not there, and the sample fixtures then skip.
std::string samplesDir() {
    const std::string dir = std::string(VELMORA_SHARED_DIR) + "/rar-samples";
    struct stat info {};
    return ::stat((dir + "/README.md").c_str(), &info) == 0 ? dir : std::string();
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Throws a std::string rather than an exception type.
    if (!in) throw "cannot read " + path;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Extracted extract(const Bytes& archive, const std::string& name, const std::string& password) {
    const rar::MemorySource source(archive.data(), archive.size());
    unsigned char* data = nullptr;
    std::uint32_t size = 0;
    Extracted result;
    result.ok = rar::extractMember(source, name.c_str(), password.c_str(), &data, &size);
    if (result.ok) result.data.assign(data, data + size);
    // Runs on failure too; if the lookup left data null, std::free does nothing.
    std::free(data);
    return result;
}

std::uint32_t crcOf(const Bytes& data) { return rar::crc32(data.data(), data.size()); }

// `command -v` exits with 0 only when the name resolves, and its output is discarded.
bool haveCommand(const std::string& name) { return runCommand("command -v " + name + " >/dev/null 2>&1").status == 0; }

}  // namespace rartest
