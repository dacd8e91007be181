// Damaged, truncated and hostile archives: the lookup fails cleanly, never reads outside its
// buffers (the sanitizer build checks that), and never spends memory or time the archive's
// real bytes cannot justify.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "ArchiveTestSupport.h"
#include "RarWriter.h"
#include "rar/ByteSource.h"
#include "rar/Crc32.h"
#include "rar/RarArchive.h"

using namespace rartest;

namespace {

constexpr std::size_t kFirstHeader = 20;  // marker 7 + main header 13

Bytes storedArchive(rar::WriterCipher cipher = rar::WriterCipher::None, const std::string& payload = "payload bytes") {
    rar::WriterMember m;
    m.name = "member.bin";
    m.data.assign(payload.begin(), payload.end());
    return rar::buildStoredArchive({m}, cipher, "pw");
}

void put32(Bytes& a, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) a[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// Recomputes the header CRC of the block at `start`, so a patched field is what gets tested.
void reseal(Bytes& a, std::size_t start) {
    std::size_t size = a[start + 5] | a[start + 6] << 8;
    if (size > a.size() - start) size = a.size() - start;  // a size patched past the end
    if (size < 2) size = 2;
    const std::uint32_t crc = rar::crc32(a.data() + start + 2, size - 2);
    a[start] = static_cast<unsigned char>(crc);
    a[start + 1] = static_cast<unsigned char>(crc >> 8);
}

// An archive holding only member `index` of `archive` (headers without extras).
Bytes isolateMember(const Bytes& archive, std::size_t index) {
    const rar::MemorySource source(archive.data(), archive.size());
    const rar::ArchiveListing listing = rar::scanArchive(source);
    const rar::MemberHeader& m = listing.members.at(index);
    const std::size_t start = static_cast<std::size_t>(m.dataOffset) - 32 - m.name.size();
    Bytes out(archive.begin(), archive.begin() + static_cast<long>(m.dataOffset + m.packSize));
    out.erase(out.begin() + kFirstHeader, out.begin() + static_cast<long>(start));
    return out;
}

TEST(HostileArchive, MarkersAndMainHeader) {
    const Bytes good = storedArchive();
    ASSERT_TRUE(extract(good, "member.bin", "").ok);

    Bytes unique = good;
    std::memcpy(unique.data(), "UniquE!", 7);
    EXPECT_TRUE(extract(unique, "member.bin", "").ok);

    struct Bad {
        const char* what;
        Bytes bytes;
    };
    std::vector<Bad> bad;
    bad.push_back({"empty", {}});
    bad.push_back({"marker only", Bytes(good.begin(), good.begin() + 7)});
    bad.push_back({"truncated main header", Bytes(good.begin(), good.begin() + 15)});
    Bytes rar5 = good;
    rar5.insert(rar5.begin() + 6, 0x01);  // "Rar!" 1A 07 01 00
    bad.push_back({"RAR 5 signature", rar5});
    Bytes old = good;
    std::memcpy(old.data(), "RE~^", 4);
    bad.push_back({"RAR 1.4 marker", old});
    Bytes sfxLike = good;
    sfxLike.insert(sfxLike.begin(), {'M', 'Z', 0, 0});
    bad.push_back({"marker not at offset 0", sfxLike});
    Bytes noMain = good;
    noMain[9] = 0x74;
    bad.push_back({"file header where the main header belongs", noMain});
    Bytes mainCrc = good;
    mainCrc[7] ^= 1;
    bad.push_back({"main header CRC", mainCrc});
    Bytes encryptedHeaders = good;
    encryptedHeaders[10] = 0x80;
    reseal(encryptedHeaders, 7);
    bad.push_back({"encrypted headers", encryptedHeaders});
    for (const Bad& b : bad) EXPECT_FALSE(extract(b.bytes, "member.bin", "").ok) << b.what;
}

// UnpVer and method decide what can be read: stored members of 13..20 are copied, and every
// other version or method fails.
TEST(HostileArchive, VersionAndMethodDispatchOfStoredMembers) {
    struct Case {
        std::uint8_t unpVer;
        std::uint8_t method;
        rar::WriterCipher cipher;
        bool ok;
    };
    using C = rar::WriterCipher;
    const Case cases[] = {
        {13, 0x30, C::None, true},   {14, 0x30, C::None, true},  {16, 0x30, C::None, true},
        {19, 0x30, C::None, true},   {20, 0x30, C::None, true},  {12, 0x30, C::None, false},
        {21, 0x30, C::None, false},  {26, 0x30, C::None, false}, {29, 0x30, C::None, false},
        {36, 0x30, C::None, false},  {20, 0x36, C::None, false}, {20, 0x2F, C::None, false},
        // Encrypted: only 13, 15 and 20 name a cipher this reader has.
        {14, 0x30, C::Rar15, false}, {16, 0x30, C::Rar20, false}, {26, 0x30, C::Rar20, false},
    };
    for (const Case& c : cases) {
        Bytes a = storedArchive(c.cipher);
        a[kFirstHeader + 24] = c.unpVer;
        a[kFirstHeader + 25] = c.method;
        reseal(a, kFirstHeader);
        EXPECT_EQ(extract(a, "member.bin", "pw").ok, c.ok) << int(c.unpVer) << " method " << int(c.method);
    }
}

TEST(HostileArchive, DamagedFileHeaders) {
    struct Case {
        const char* what;
        std::size_t offset;  // within the file header
        std::uint32_t value;
        int width;
        bool resealed;
    };
    const Case cases[] = {
        {"header CRC", 0, 0xFFFF, 2, false},
        {"header size below the fixed part", 5, 20, 2, true},
        {"header size past the end", 5, 0xFFFF, 2, true},
        {"packed size past the end", 7, 1000, 4, true},
        {"stored size above packed size", 11, 14, 4, true},
        {"split before", 3, 0x8001, 2, true},
        {"split after", 3, 0x8002, 2, true},
        {"directory", 3, 0x80E0, 2, true},
        {"name past the header", 26, 200, 2, true},
        {"member over 4 GB", 3, 0x8100, 2, true},
    };
    for (const Case& c : cases) {
        Bytes a = storedArchive();
        if (std::string(c.what) == "member over 4 GB") {
            // LARGE adds HIGH_PACK_SIZE and HIGH_UNP_SIZE before the name.
            a.insert(a.begin() + kFirstHeader + 32, {0, 0, 0, 0, 1, 0, 0, 0});
            a[kFirstHeader + 5] = static_cast<unsigned char>(a[kFirstHeader + 5] + 8);
        }
        for (int i = 0; i < c.width; ++i) a[kFirstHeader + c.offset + i] = static_cast<unsigned char>(c.value >> (8 * i));
        if (c.resealed) reseal(a, kFirstHeader);
        EXPECT_FALSE(extract(a, "member.bin", "").ok) << c.what;
    }
    // 2.0-encrypted data comes in whole 16-byte blocks.
    Bytes partial = storedArchive(rar::WriterCipher::Rar20, "0123456789");
    put32(partial, kFirstHeader + 7, 15);
    reseal(partial, kFirstHeader);
    partial.pop_back();
    EXPECT_FALSE(extract(partial, "member.bin", "pw").ok);
}

class HostileSamples : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = samplesDir();
        if (dir_.empty()) GTEST_SKIP() << "sample archives not found: skipped";
    }
    std::string dir_;
};

// Compressed members under other versions, and declared sizes their packed data cannot yield.
TEST_F(HostileSamples, CompressedVersionsAndImpossibleSizes) {
    const Bytes v20 = isolateMember(readFile(dir_ + "/zxtune__test_v2.rar"), 3);    // p3.bin, -m3
    const Bytes v15 = isolateMember(readFile(dir_ + "/sharpcompress__Rar15.rar"), 4);  // TECT.TXT
    ASSERT_TRUE(extract(v20, "p3.bin", "").ok);
    ASSERT_TRUE(extract(v15, "TECT.TXT", "").ok);

    auto patched = [](Bytes a, std::size_t offset, std::uint32_t value, int width) {
        for (int i = 0; i < width; ++i) a[kFirstHeader + offset + i] = static_cast<unsigned char>(value >> (8 * i));
        reseal(a, kFirstHeader);
        return a;
    };
    // 1.5 data read as UnpVer 14 is still the 1.5 algorithm; no algorithm has 16 to 19.
    EXPECT_TRUE(extract(patched(v15, 24, 14, 1), "TECT.TXT", "").ok);
    EXPECT_TRUE(extract(patched(v15, 24, 13, 1), "TECT.TXT", "").ok);
    for (std::uint8_t ver : {16, 19, 21, 26, 29, 36}) EXPECT_FALSE(extract(patched(v20, 24, ver, 1), "p3.bin", "").ok) << int(ver);
    // 2.0 data through the 1.5 algorithm and the other way round: garbage, caught.
    EXPECT_FALSE(extract(patched(v20, 24, 15, 1), "p3.bin", "").ok);
    EXPECT_FALSE(extract(patched(v15, 24, 20, 1), "TECT.TXT", "").ok);

    // Declared sizes: far beyond what 8 KB can expand to (refused up front), a size that
    // merely runs out of data, and one byte short of the real size.
    for (std::uint32_t size : {0xFFFFFFFFu, 0x7FFFFFFFu, 16384u * 40, 16385u, 16383u})
        EXPECT_FALSE(extract(patched(v20, 11, size, 4), "p3.bin", "").ok) << size;
    EXPECT_FALSE(extract(patched(v15, 11, 0xFFFFFFFFu, 4), "TECT.TXT", "").ok);
}

// Cut anywhere, the archive never yields the last member; flipped bytes never crash it.
TEST_F(HostileSamples, TruncationAndBitFlips) {
    const struct {
        const char* file;
        const char* last;
    } samples[] = {{"zxtune__test_v2.rar", "pMM.bin"},
                   {"zxtune__test_v2solid5.rar", "p5_solid.bin"},
                   {"derived__rar14-solid-as-rar15fmt.rar", "THIRD.TXT"},
                   {"junrar__rar20-password-compressed.rar", "SECRET.TXT"},
                   {"rarfile__rar202-comment-psw.rar", "FILE2.TXT"}};
    std::mt19937 rng(1234);
    for (const auto& s : samples) {
        SCOPED_TRACE(s.file);
        const Bytes full = readFile(dir_ + "/" + s.file);
        const Extracted original = extract(full, s.last, "password");
        ASSERT_TRUE(original.ok);
        for (std::size_t cut = 0; cut < full.size(); cut += 1 + full.size() / 97)
            EXPECT_FALSE(extract(Bytes(full.begin(), full.begin() + static_cast<long>(cut)), s.last, "password").ok) << cut;
        for (int round = 0; round < 150; ++round) {
            Bytes damaged = full;
            const std::size_t at = rng() % damaged.size();
            damaged[at] = static_cast<unsigned char>(damaged[at] ^ (1u << (rng() % 8)));
            const Extracted e = extract(damaged, s.last, "password");
            // Success is possible only when the flip missed the member's bytes and checks.
            if (e.ok) {
                EXPECT_EQ(e.data, original.data) << "flip at " << at;
            }
        }
    }
}

// Random bytes as the packed data of compressed members of both algorithms: every one ends
// in a clean failure, like a wrong password does.
TEST(HostileArchive, RandomPackedDataFails) {
    std::mt19937 rng(99);
    for (std::uint8_t ver : {15, 20}) {
        for (int round = 0; round < 60; ++round) {
            std::string junk(1 + rng() % 300, '\0');
            for (char& c : junk) c = static_cast<char>(rng());
            Bytes a = storedArchive(rar::WriterCipher::None, junk);
            a[kFirstHeader + 24] = ver;
            a[kFirstHeader + 25] = 0x33;
            put32(a, kFirstHeader + 11, static_cast<std::uint32_t>(1 + rng() % 5000));
            reseal(a, kFirstHeader);
            EXPECT_FALSE(extract(a, "member.bin", "").ok) << int(ver) << " round " << round;
        }
    }
}

}  // namespace
