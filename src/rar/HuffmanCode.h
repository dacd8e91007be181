#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "rar/BitReader.h"

namespace rar {

// A canonical prefix code built from code lengths 0..15 (0 = unused symbol), as transmitted
// in RAR 2.0 streams. Decoding a code that names no symbol (an incomplete or empty table,
// as corrupt data gives) throws.
class HuffmanCode {
public:
    void build(const std::uint8_t* lengths, unsigned symbolCount);
    void clear();
    unsigned decode(BitReader& bits) const;

private:
    static constexpr unsigned kQuickBits = 10;
    std::array<std::uint32_t, 17> limit_{};
    std::array<std::uint32_t, 17> firstIndex_{};
    std::vector<std::uint16_t> symbols_;
    // Codes up to kQuickBits long: symbol | length << 16 by the top bits; 0 = slow path.
    std::array<std::uint32_t, 1u << kQuickBits> quick_{};
};

}  // namespace rar
