#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The three member ciphers of RAR 1.3 to 2.x. Keys are set up from scratch for every member;
// passwords longer than 127 bytes are cut, as the archiver did.
namespace rar {

inline constexpr std::size_t kMaxPasswordBytes = 127;

// RAR 1.3: a byte stream subtracted from the data (UnpVer 13).
class Rar13Cipher {
public:
    explicit Rar13Cipher(std::string_view password);
    void decrypt(unsigned char* data, std::size_t size);
    void encrypt(unsigned char* data, std::size_t size);

private:
    std::uint8_t k0_ = 0, k1_ = 0, k2_ = 0;
};

// RAR 1.5: a byte stream XORed onto the data, so one operation serves both ways (UnpVer 15).
class Rar15Cipher {
public:
    explicit Rar15Cipher(std::string_view password);
    void apply(unsigned char* data, std::size_t size);

private:
    std::uint16_t k0_, k1_, k2_ = 0, k3_ = 0;
};

// RAR 2.0: a 16-byte block cipher whose key evolves with every ciphertext block (UnpVer 20).
class Rar20Cipher {
public:
    static constexpr std::size_t kBlockSize = 16;
    explicit Rar20Cipher(std::string_view password);
    // size must be a multiple of kBlockSize.
    void decrypt(unsigned char* data, std::size_t size);
    void encrypt(unsigned char* data, std::size_t size);

    const std::array<std::uint32_t, 4>& key() const { return key_; }
    const std::array<std::uint8_t, 256>& substitution() const { return sbox_; }

private:
    void encryptBlock(unsigned char* block);
    void decryptBlock(unsigned char* block);
    void updateKey(const unsigned char* ciphertext);
    void rounds(unsigned char* block, bool encrypting) const;
    void decryptFour(unsigned char* blocks, const std::array<std::uint32_t, 4> (&keys)[4]) const;
    std::uint32_t substitute(std::uint32_t x) const;

    std::array<std::uint32_t, 4> key_;
    std::array<std::uint8_t, 256> sbox_;
};

// Decrypts a member's packed bytes in place with the cipher its UnpVer names (13, 15 or 20).
// Throws a text when 2.0 data is not whole blocks.
void decryptPacked(std::uint8_t unpVer, std::string_view password, unsigned char* data, std::size_t size);

}  // namespace rar
