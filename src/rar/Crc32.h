#pragma once

#include <cstddef>
#include <cstdint>

namespace rar {

// The reflected CRC-32 of zlib and PNG (polynomial 0xEDB88320). The archive format uses it for
// member and header checksums, and its table drives the key schedules of all three ciphers.
const std::uint32_t* crcTable();

// Continues a CRC register without the final inversion (start with 0xFFFFFFFF).
std::uint32_t crc32Update(std::uint32_t reg, const void* data, std::size_t size);

inline std::uint32_t crc32(const void* data, std::size_t size) {
    return ~crc32Update(0xFFFFFFFFu, data, size);
}

}  // namespace rar
