/*
 * Builds and decodes a canonical prefix code. build turns code lengths into three things:
 * left-aligned 16-bit limits per length, the first symbol index of each length, and a symbol list
 * ordered by length. It then fills a 1024-entry table for codes up to 10 bits. decode tries that
 * table first and falls back to a search of the limits.
 */
#include "rar/HuffmanCode.h"

#include <string>

namespace rar {

void HuffmanCode::clear() {
    limit_.fill(0);
    firstIndex_.fill(0);
    symbols_.clear();
    quick_.fill(0);
}

void HuffmanCode::build(const std::uint8_t* lengths, unsigned symbolCount) {
    std::array<unsigned, 16> count{};
    // Lengths are masked to 4 bits and length 0 is not counted, so unused symbols get no code.
    for (unsigned i = 0; i < symbolCount; ++i) ++count[lengths[i] & 15];
    count[0] = 0;

    std::array<unsigned, 17> next{};
    limit_[0] = 0;
    firstIndex_[0] = 0;
    std::uint32_t code = 0;
    unsigned index = 0;
    for (unsigned len = 1; len <= 15; ++len) {
        code += count[len];
        // limit_[len] is the first left-aligned value past the codes of that length; e.g. lengths
        // {1,2,2} give limit_[1]=0x8000 and limit_[2]=0x10000.
        limit_[len] = code << (16 - len);
        firstIndex_[len] = index;
        next[len] = index;
        index += count[len];
        code <<= 1;
    }
    limit_[16] = limit_[15];
    symbols_.assign(index, 0);
    for (unsigned i = 0; i < symbolCount; ++i) {
        const unsigned len = lengths[i] & 15;
        if (len != 0) symbols_[next[len]++] = static_cast<std::uint16_t>(i);
    }

    for (std::uint32_t top = 0; top < quick_.size(); ++top) {
        const std::uint32_t v = top << (16 - kQuickBits);
        quick_[top] = 0;
        for (unsigned len = 1; len <= kQuickBits; ++len) {
            if (v < limit_[len]) {
                const std::uint32_t idx = firstIndex_[len] + ((v - limit_[len - 1]) >> (16 - len));
                // Entries whose index falls outside symbols_ stay 0 and go to the slow path, which
                // throws; a valid entry is never 0 because its length is nonzero.
                if (idx < symbols_.size()) quick_[top] = symbols_[idx] | len << 16;
                break;
            }
        }
    }
}

unsigned HuffmanCode::decode(BitReader& bits) const {
    const std::uint32_t v = bits.peek16() & 0xFFFE;
    const std::uint32_t q = quick_[v >> (16 - kQuickBits)];
    if (q != 0) {
        bits.skip(q >> 16);
        return q & 0xFFFF;
    }
    unsigned len = 1;
    while (len < 15 && v >= limit_[len]) ++len;
    const std::uint32_t idx = firstIndex_[len] + ((v - limit_[len - 1]) >> (16 - len));
    if (idx >= symbols_.size()) throw std::string("corrupt data (invalid Huffman code)");
    bits.skip(len);
    return symbols_[idx];
}

}  // namespace rar
