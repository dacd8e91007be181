#pragma once

#include <cstddef>
#include <cstdint>

namespace rar {

// Reads packed data most significant bit first. The buffer must be followed by kPadding zero
// bytes: decoders peek 16 bits ahead, and bits past the end read as zeros. Consuming more
// than a few bytes past the end means corrupt data or a wrong password (overrun()).
class BitReader {
public:
    static constexpr std::size_t kPadding = 64;
    static constexpr std::size_t kSlack = 8;

    void reset(const unsigned char* data, std::size_t size) {
        data_ = data;
        size_ = size;
        bit_ = 0;
    }

    std::uint32_t peek16() const {
        std::size_t byte = bit_ >> 3;
        if (byte > size_ + kPadding - 3) byte = size_ + kPadding - 3;
        const std::uint32_t v = std::uint32_t(data_[byte]) << 16 | std::uint32_t(data_[byte + 1]) << 8 | data_[byte + 2];
        return (v >> (8 - (bit_ & 7))) & 0xFFFF;
    }
    void skip(unsigned bits) { bit_ += bits; }
    std::uint32_t get(unsigned bits) {
        if (bits == 0) return 0;
        const std::uint32_t v = peek16() >> (16 - bits);
        bit_ += bits;
        return v;
    }

    std::size_t bytePosition() const { return bit_ >> 3; }
    std::size_t size() const { return size_; }
    bool overrun() const { return (bit_ >> 3) > size_ + kSlack; }

private:
    const unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t bit_ = 0;
};

}  // namespace rar
