/*
 * Implements the three RAR member ciphers and decryptPacked, which picks one by UnpVer. Each
 * cipher derives its key state from the password, clipped to kMaxPasswordBytes, in its
 * constructor. Every byte or block processed then advances that state, so an object must see a
 * member's data in order from its start, and each member needs a fresh object. The 2.0 cipher also
 * shuffles a fixed starting permutation into a password-dependent substitution table and chains
 * its key through the ciphertext.
 */
#include "rar/RarCiphers.h"

#include <bit>
#include <cstring>
#include <string>
#include <utility>

#include "rar/Crc32.h"

namespace rar {
namespace {

// Longer passwords are cut, so a 200-byte password keys the ciphers exactly as its first 127 bytes
// would.
std::string_view clip(std::string_view password) { return password.substr(0, kMaxPasswordBytes); }

// Starting permutation that Rar20Cipher's constructor shuffles by swaps into sbox_.
constexpr std::array<std::uint8_t, 256> kInitialSubstitution = {
    215, 19,  149, 35,  73,  197, 192, 205, 249, 28,  16,  119, 48,  221, 2,   42,  232, 1,   177, 233, 14,  88,
    219, 25,  223, 195, 244, 90,  87,  239, 153, 137, 255, 199, 147, 70,  92,  66,  246, 13,  216, 40,  62,  29,
    217, 230, 86,  6,   71,  24,  171, 196, 101, 113, 218, 123, 93,  91,  163, 178, 202, 67,  44,  235, 107, 250,
    75,  234, 49,  167, 125, 211, 83,  114, 157, 144, 32,  193, 143, 36,  158, 124, 247, 187, 89,  214, 141, 47,
    121, 228, 61,  130, 213, 194, 174, 251, 97,  110, 54,  229, 115, 57,  152, 94,  105, 243, 212, 55,  209, 245,
    63,  11,  164, 200, 31,  156, 81,  176, 227, 21,  76,  99,  139, 188, 127, 17,  248, 51,  207, 120, 189, 210,
    8,   226, 41,  72,  183, 203, 135, 165, 166, 60,  98,  7,   122, 38,  155, 170, 69,  172, 252, 238, 39,  134,
    59,  128, 236, 27,  240, 80,  131, 3,   85,  206, 145, 79,  154, 142, 159, 220, 201, 133, 74,  64,  20,  129,
    224, 185, 138, 103, 173, 182, 43,  34,  254, 82,  198, 151, 231, 180, 58,  10,  118, 26,  102, 12,  50,  132,
    22,  191, 136, 111, 162, 179, 45,  4,   148, 108, 161, 56,  78,  126, 242, 222, 15,  175, 146, 23,  33,  241,
    181, 190, 77,  225, 0,   46,  169, 186, 68,  95,  237, 65,  53,  208, 253, 168, 9,   18,  100, 52,  116, 184,
    160, 96,  109, 37,  30,  106, 140, 104, 150, 5,   204, 117, 112, 84};

std::uint32_t loadLE(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void storeLE(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

}  // namespace

// --- RAR 1.3 ---------------------------------------------------------------------------------

Rar13Cipher::Rar13Cipher(std::string_view password) {
    // Each password byte feeds all three registers; k2 is rotated one bit left after each
    // addition, so byte order matters.
    for (const char c : clip(password)) {
        const auto p = static_cast<std::uint8_t>(c);
        k0_ = static_cast<std::uint8_t>(k0_ + p);
        k1_ ^= p;
        k2_ = static_cast<std::uint8_t>(k2_ + p);
        k2_ = std::rotl(k2_, 1);
    }
}

// Each step advances k1 by k2 and k0 by k1, then subtracts k0. encrypt adds the same sequence, so
// the two undo each other only when started from the same state.
void Rar13Cipher::decrypt(unsigned char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        k1_ = static_cast<std::uint8_t>(k1_ + k2_);
        k0_ = static_cast<std::uint8_t>(k0_ + k1_);
        data[i] = static_cast<unsigned char>(data[i] - k0_);
    }
}

void Rar13Cipher::encrypt(unsigned char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        k1_ = static_cast<std::uint8_t>(k1_ + k2_);
        k0_ = static_cast<std::uint8_t>(k0_ + k1_);
        data[i] = static_cast<unsigned char>(data[i] + k0_);
    }
}

// --- RAR 1.5 ---------------------------------------------------------------------------------

Rar15Cipher::Rar15Cipher(std::string_view password) {
    password = clip(password);
    // k0 and k1 start from the low and high halves of the CRC register after the password, begun
    // at all ones; k2 and k3 then mix in each byte and its CRC table entry.
    const std::uint32_t reg = crc32Update(0xFFFFFFFFu, password.data(), password.size());
    k0_ = static_cast<std::uint16_t>(reg);
    k1_ = static_cast<std::uint16_t>(reg >> 16);
    const std::uint32_t* t = crcTable();
    for (const char c : password) {
        const auto p = static_cast<std::uint8_t>(c);
        k2_ = static_cast<std::uint16_t>(k2_ ^ p ^ t[p]);
        k3_ = static_cast<std::uint16_t>(k3_ + p + (t[p] >> 16));
    }
}

void Rar15Cipher::apply(unsigned char* data, std::size_t size) {
    const std::uint32_t* t = crcTable();
    for (std::size_t i = 0; i < size; ++i) {
        k0_ = static_cast<std::uint16_t>(k0_ + 0x1234);
        // The table entry chosen by bits 1-8 of k0 drives k1 and k2. Each data byte is XORed with
        // the high byte of k0, so applying twice from equal states restores the data.
        const std::uint32_t e = t[(k0_ >> 1) & 0xFF];
        k1_ = static_cast<std::uint16_t>(k1_ ^ e);
        k2_ = static_cast<std::uint16_t>(k2_ - (e >> 16));
        k0_ ^= k2_;
        k3_ = static_cast<std::uint16_t>(std::rotr(k3_, 1) ^ k1_);
        k3_ = std::rotr(k3_, 1);
        k0_ ^= k3_;
        data[i] = static_cast<unsigned char>(data[i] ^ (k0_ >> 8));
    }
}

// --- RAR 2.0 ---------------------------------------------------------------------------------

Rar20Cipher::Rar20Cipher(std::string_view password)
    : key_{0xD3A3B879u, 0x3F6D12F7u, 0x7515A235u, 0xA4E7F123u}, sbox_(kInitialSubstitution) {
    password = clip(password);
    const std::size_t n = password.size();
    // The 17 spare zero bytes let pw[i + 1] be read for an odd length and let the last 16-byte
    // block below be encrypted whole; e.g. a 5-byte password encrypts pw[0..15].
    unsigned char pw[kMaxPasswordBytes + 17] = {};
    std::memcpy(pw, password.data(), n);
    const std::uint32_t* t = crcTable();
    for (unsigned j = 0; j < 256; ++j) {
        // For each j and each pair of password bytes, two CRC-table low bytes give a start a and a
        // stop b. Entries are swapped while a steps up modulo 256 until it reaches b, so equal
        // values swap nothing.
        for (std::size_t i = 0; i < n; i += 2) {
            unsigned a = t[(pw[i] - j) & 0xFF] & 0xFF;
            const unsigned b = t[(pw[i + 1] + j) & 0xFF] & 0xFF;
            for (unsigned k = 1; a != b; ++k) {
                std::swap(sbox_[a], sbox_[(a + i + k) & 0xFF]);
                a = (a + 1) & 0xFF;
            }
        }
    }
    // The padded password, encrypted piece by piece, only moves the key on.
    for (std::size_t i = 0; i < n; i += kBlockSize) encryptBlock(pw + i);
}

std::uint32_t Rar20Cipher::substitute(std::uint32_t x) const {
    // Passes each of the four bytes of x through sbox_ independently.
    return std::uint32_t(sbox_[x & 0xFF]) | std::uint32_t(sbox_[(x >> 8) & 0xFF]) << 8 |
           std::uint32_t(sbox_[(x >> 16) & 0xFF]) << 16 | std::uint32_t(sbox_[x >> 24]) << 24;
}

void Rar20Cipher::updateKey(const unsigned char* ct) {
    const std::uint32_t* t = crcTable();
    for (int i = 0; i < 16; i += 4) {
        // Each key word is XORed with the CRC-table entries of four ciphertext bytes; word 0 takes
        // bytes 0, 4, 8 and 12.
        key_[0] ^= t[ct[i]];
        key_[1] ^= t[ct[i + 1]];
        key_[2] ^= t[ct[i + 2]];
        key_[3] ^= t[ct[i + 3]];
    }
}

void Rar20Cipher::rounds(unsigned char* block, bool encrypting) const {
    // The words are XORed with the key on input and output. Each round XORs a function of c and d
    // into a and b, then swaps the pairs.
    std::uint32_t a = loadLE(block) ^ key_[0], b = loadLE(block + 4) ^ key_[1];
    std::uint32_t c = loadLE(block + 8) ^ key_[2], d = loadLE(block + 12) ^ key_[3];
    // The same 32 rounds both ways; decryption takes the round keys in reverse order.
    for (int i = 0; i < 32; ++i) {
        const std::uint32_t k = key_[(encrypting ? i : 31 - i) & 3];
        const std::uint32_t ta = a ^ substitute((c + std::rotl(d, 11)) ^ k);
        const std::uint32_t tb = b ^ substitute((d ^ std::rotl(c, 17)) + k);
        a = c;
        b = d;
        c = ta;
        d = tb;
    }
    // The halves are swapped on output, so running the rounds with reversed round keys retraces
    // encryption exactly.
    storeLE(block, c ^ key_[0]);
    storeLE(block + 4, d ^ key_[1]);
    storeLE(block + 8, a ^ key_[2]);
    storeLE(block + 12, b ^ key_[3]);
}

void Rar20Cipher::encryptBlock(unsigned char* block) {
    rounds(block, true);
    updateKey(block);
}

void Rar20Cipher::decryptBlock(unsigned char* block) {
    // The key moves on with the ciphertext, so keep it before it is overwritten.
    unsigned char ct[kBlockSize];
    std::memcpy(ct, block, kBlockSize);
    rounds(block, false);
    updateKey(ct);
}

// Four blocks decrypted side by side, each with its own key: their rounds are independent, so
// the processor overlaps the table lookups of one block with those of the others.
void Rar20Cipher::decryptFour(unsigned char* blocks, const std::array<std::uint32_t, 4> (&keys)[4]) const {
    std::uint32_t a[4], b[4], c[4], d[4];
    for (int n = 0; n < 4; ++n) {
        const unsigned char* block = blocks + n * kBlockSize;
        a[n] = loadLE(block) ^ keys[n][0];
        b[n] = loadLE(block + 4) ^ keys[n][1];
        c[n] = loadLE(block + 8) ^ keys[n][2];
        d[n] = loadLE(block + 12) ^ keys[n][3];
    }
    for (int i = 0; i < 32; ++i) {
        for (int n = 0; n < 4; ++n) {
            // Same round function as rounds with encrypting false, but each block takes its round
            // keys from its own entry of keys.
            const std::uint32_t k = keys[n][(31 - i) & 3];
            const std::uint32_t ta = a[n] ^ substitute((c[n] + std::rotl(d[n], 11)) ^ k);
            const std::uint32_t tb = b[n] ^ substitute((d[n] ^ std::rotl(c[n], 17)) + k);
            a[n] = c[n];
            b[n] = d[n];
            c[n] = ta;
            d[n] = tb;
        }
    }
    for (int n = 0; n < 4; ++n) {
        unsigned char* block = blocks + n * kBlockSize;
        storeLE(block, c[n] ^ keys[n][0]);
        storeLE(block + 4, d[n] ^ keys[n][1]);
        storeLE(block + 8, a[n] ^ keys[n][2]);
        storeLE(block + 12, b[n] ^ keys[n][3]);
    }
}

void Rar20Cipher::decrypt(unsigned char* data, std::size_t size) {
    std::size_t i = 0;
    // Each block's key follows from the ciphertext before it, all known up front: work out four
    // keys, then decrypt those four blocks together.
    for (; i + 4 * kBlockSize <= size; i += 4 * kBlockSize) {
        std::array<std::uint32_t, 4> keys[4];
        for (int n = 0; n < 4; ++n) {
            // keys[n] is captured before block n's ciphertext is folded in, which is exactly the
            // key decryptBlock would use. After four updates, key_ is where four decryptBlock
            // calls would leave it.
            keys[n] = key_;
            updateKey(data + i + std::size_t(n) * kBlockSize);
        }
        decryptFour(data + i, keys);
    }
    // Leftover whole blocks go one at a time; e.g. 80 bytes give one group of four and one single
    // block.
    for (; i + kBlockSize <= size; i += kBlockSize) decryptBlock(data + i);
}

void Rar20Cipher::encrypt(unsigned char* data, std::size_t size) {
    // Encryption cannot be grouped like decryption, because each block's key depends on the
    // ciphertext of the block just produced.
    for (std::size_t i = 0; i + kBlockSize <= size; i += kBlockSize) encryptBlock(data + i);
}

void decryptPacked(std::uint8_t unpVer, std::string_view password, unsigned char* data, std::size_t size) {
    // Any UnpVer other than 13 and 15 uses the 2.0 cipher. Each call builds a new cipher, so the
    // key restarts from the password.
    if (unpVer == 13) {
        Rar13Cipher(password).decrypt(data, size);
    } else if (unpVer == 15) {
        Rar15Cipher(password).apply(data, size);
    } else {
        if (size % Rar20Cipher::kBlockSize != 0) throw std::string("corrupt data (encrypted size not whole blocks)");
        Rar20Cipher(password).decrypt(data, size);
    }
}

}  // namespace rar
