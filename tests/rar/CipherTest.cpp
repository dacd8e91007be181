#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "rar/Crc32.h"
#include "rar/RarCiphers.h"

namespace {

std::vector<unsigned char> zeros(std::size_t n) { return std::vector<unsigned char>(n, 0); }

TEST(Crc32, KnownValuesAndIncrementalUse) {
    EXPECT_EQ(rar::crc32("password", 8), 0x35C246D5u);
    EXPECT_EQ(rar::crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(rar::crc32Update(0xFFFFFFFFu, "password", 8), 0xCA3DB92Au);
    // Split at every point (exercises the 8-byte path and the tail) gives the same result.
    const std::string text = "The quick brown fox jumps over the lazy dog, twice over.";
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        const std::uint32_t reg = rar::crc32Update(0xFFFFFFFFu, text.data(), cut);
        EXPECT_EQ(~rar::crc32Update(reg, text.data() + cut, text.size() - cut), rar::crc32(text.data(), text.size()));
    }
}

TEST(Rar13Cipher, KeyStreamOfKnownPassword) {
    auto data = zeros(8);
    rar::Rar13Cipher("password").decrypt(data.data(), data.size());
    EXPECT_EQ(data, (std::vector<unsigned char>{49, 152, 194, 175, 95, 210, 8, 1}));
}

TEST(Rar15Cipher, KeyStreamOfKnownPassword) {
    auto data = zeros(8);
    rar::Rar15Cipher("password").apply(data.data(), data.size());
    EXPECT_EQ(data, (std::vector<unsigned char>{0x43, 0xDC, 0x9F, 0xF0, 0x2E, 0x86, 0xDD, 0x88}));
}

TEST(Rar20Cipher, KeySetupAndBlockOfKnownPasswords) {
    const rar::Rar20Cipher cipher("password");
    EXPECT_EQ(cipher.key(), (std::array<std::uint32_t, 4>{0xE916E9B7u, 0x906709BBu, 0xB0AF998Bu, 0x6DEBD1A5u}));
    const std::vector<unsigned char> sbox(cipher.substitution().begin(), cipher.substitution().begin() + 16);
    EXPECT_EQ(sbox, (std::vector<unsigned char>{246, 69, 1, 27, 2, 42, 35, 224, 7, 209, 40, 94, 0, 26, 201, 239}));

    auto block = zeros(16);
    rar::Rar20Cipher("password").decrypt(block.data(), block.size());
    EXPECT_EQ(block, (std::vector<unsigned char>{0xEC, 0x30, 0xB4, 0x4F, 0x9C, 0xF7, 0xF7, 0xFD, 0x01, 0xD5, 0x2D,
                                                 0x17, 0x11, 0x72, 0xCC, 0x8D}));
    // Odd length: the last pair is completed by the terminating zero.
    EXPECT_EQ(rar::Rar20Cipher("abc").key(),
              (std::array<std::uint32_t, 4>{0xF4A1F9D3u, 0x25B7C68Au, 0x851A3171u, 0xABE70817u}));
}

// Encrypting then decrypting restores the data for each cipher, over several blocks (the 2.0
// key chains from block to block), and a different password does not.
TEST(Ciphers, RoundTripAndPasswordSensitivity) {
    std::vector<unsigned char> plain(16 * 7);
    for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<unsigned char>(i * 37 + 11);
    const std::string longPassword(200, 'x');  // cut to 127 bytes on both sides
    for (const std::string& password : {std::string("password"), std::string("a"), longPassword}) {
        SCOPED_TRACE(password.size());
        auto a = plain;
        rar::Rar13Cipher(password).encrypt(a.data(), a.size());
        EXPECT_NE(a, plain);
        auto wrong = a;
        rar::Rar13Cipher("!" + password).decrypt(wrong.data(), wrong.size());
        EXPECT_NE(wrong, plain);
        rar::Rar13Cipher(password).decrypt(a.data(), a.size());
        EXPECT_EQ(a, plain);

        auto b = plain;
        rar::Rar15Cipher(password).apply(b.data(), b.size());
        EXPECT_NE(b, plain);
        rar::Rar15Cipher(password).apply(b.data(), b.size());
        EXPECT_EQ(b, plain);

        auto c = plain;
        rar::Rar20Cipher(password).encrypt(c.data(), c.size());
        EXPECT_NE(std::memcmp(c.data() + 96, plain.data() + 96, 16), 0);
        auto wrong20 = c;
        rar::Rar20Cipher("!" + password).decrypt(wrong20.data(), wrong20.size());
        EXPECT_NE(wrong20, plain);
        rar::Rar20Cipher(password).decrypt(c.data(), c.size());
        EXPECT_EQ(c, plain);
    }
    // Blocks decrypted in one call (several at a time) or one by one come out the same, and
    // the key carries on from call to call.
    std::vector<unsigned char> longer(16 * 13);
    for (std::size_t i = 0; i < longer.size(); ++i) longer[i] = static_cast<unsigned char>(i * 101 + 7);
    auto whole = longer;
    rar::Rar20Cipher("password").encrypt(whole.data(), whole.size());
    auto piecewise = whole;
    rar::Rar20Cipher("password").decrypt(whole.data(), whole.size());
    rar::Rar20Cipher stepper("password");
    for (std::size_t at = 0; at < piecewise.size(); at += 16) stepper.decrypt(piecewise.data() + at, 16);
    EXPECT_EQ(piecewise, longer);
    EXPECT_EQ(whole, longer);
    // Only the first 127 bytes of a password count.
    auto d = plain, e = plain;
    rar::Rar20Cipher(std::string(127, 'x') + "tail").encrypt(d.data(), d.size());
    rar::Rar20Cipher(std::string(127, 'x')).encrypt(e.data(), e.size());
    EXPECT_EQ(d, e);
}

}  // namespace
