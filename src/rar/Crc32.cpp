/*
 * Computes the reflected CRC-32 with slicing-by-8. The eight 256-entry tables are built once, on
 * first use, and shared. The update loop folds eight bytes per step and finishes any tail byte by
 * byte.
 */
#include "rar/Crc32.h"

#include <array>

namespace rar {
namespace {

// Eight tables for slicing-by-8: table k advances the register over k+1 zero bytes.
using SliceTables = std::array<std::array<std::uint32_t, 256>, 8>;

SliceTables makeTables() {
    SliceTables t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[0][i] = c;
    }
    for (std::uint32_t i = 0; i < 256; ++i)
        for (int k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}

const SliceTables& tables() {
    static const SliceTables t = makeTables();
    return t;
}

}  // namespace

const std::uint32_t* crcTable() { return tables()[0].data(); }

std::uint32_t crc32Update(std::uint32_t reg, const void* data, std::size_t size) {
    const auto& t = tables();
    const auto* p = static_cast<const unsigned char*>(data);
    while (size >= 8) {
        // The first four bytes are mixed into the register little-endian, so their lookups use
        // tables 7 to 4, which advance over the most remaining bytes; the last four bytes go
        // straight to tables 3 to 0.
        const std::uint32_t lo = reg ^ (std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                        std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
        reg = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
              t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
        p += 8;
        size -= 8;
    }
    while (size-- > 0) reg = (reg >> 8) ^ t[0][(reg ^ *p++) & 0xFF];
    return reg;
}

}  // namespace rar
