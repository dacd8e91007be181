// Real archives made by old archiver versions: every member must come out with the right
// bytes through the show's lookup.
#include <gtest/gtest.h>

#include "ArchiveTestSupport.h"
#include "rar/ByteSource.h"
#include "rar/MemberExtractor.h"
#include "rar/RarArchive.h"

using namespace rartest;

namespace {

// Fixture for the real sample archives: SetUp fills dir_ from samplesDir and skips every test here
// when it is empty.
class SampleArchives : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = samplesDir();
        // VELMORA_SHARED_DIR is joined to the message by string-literal concatenation, so it must
        // expand to a string literal.
        if (dir_.empty()) GTEST_SKIP() << "sample archives not found at " VELMORA_SHARED_DIR "/rar-samples: skipped";
    }
    // Reads the whole file again on every call, so tests that use the same bytes several times
    // keep one copy.
    Bytes sample(const std::string& name) const { return readFile(dir_ + "/" + name); }
    std::string dir_;
};

// Every file member of every sample, with its unpacked size: each must extract (which checks
// its CRC-32) with exactly that size.
TEST_F(SampleArchives, EveryMemberExtractsWithItsCrc) {
    struct Member {
        const char* archive;
        const char* name;
        std::size_t size;
    };
    const Member members[] = {
        {"derived__rar14-password-compressed-as-rar15fmt.rar", "SECRET.TXT", 87},
        {"derived__rar14-password-stored-as-rar15fmt.rar", "SECRET.TXT", 87},
        {"derived__rar14-solid-as-rar15fmt.rar", "BIG.TXT", 79404},
        {"derived__rar14-solid-as-rar15fmt.rar", "SECOND.TXT", 1720},
        {"derived__rar14-solid-as-rar15fmt.rar", "THIRD.TXT", 12},
        {"junrar__abnormal__void-dist-v15.rar", "LICENSE.TXT", 0},
        {"junrar__rar15-password-compressed.rar", "SECRET.TXT", 87},
        {"junrar__rar15-password-stored.rar", "SECRET.TXT", 87},
        {"junrar__rar20-password-compressed.rar", "SECRET.TXT", 87},
        {"junrar__rar20-password-stored.rar", "SECRET.TXT", 87},
        {"rarfile__rar2-unix-owner.rar", "file.txt", 4},
        {"rarfile__rar202-comment-psw.rar", "FILE1.TXT", 7},
        {"rarfile__rar202-comment-psw.rar", "FILE2.TXT", 7},
        {"sharpcompress__Rar15.rar", "EXE\\TEST.EXE", 45056},
        {"sharpcompress__Rar15.rar", "JPG\\TEST.JPG", 40372},
        {"sharpcompress__Rar15.rar", "TECT.TXT", 15498},
        {"sharpcompress__Rar2.rar", "exe\\test.exe", 45056},
        {"sharpcompress__Rar2.rar", "jpg\\test.jpg", 40372},
        {"zxtune__test_v2solid5.rar", "p5.bin", 16384},
        {"zxtune__test_v2solid5.rar", "p5_solid.bin", 16384},
    };
    for (const Member& m : members) {
        SCOPED_TRACE(std::string(m.archive) + " " + m.name);
        // Every member gets "password", even in archives without encryption, so a password on an
        // unencrypted member must not make extraction fail.
        const Extracted e = extract(sample(m.archive), m.name, "password");
        ASSERT_TRUE(e.ok);
        // A listed size of 0 skips the size check, so the LICENSE.TXT entry only checks that
        // extraction succeeds.
        if (m.size != 0) {
            EXPECT_EQ(e.data.size(), m.size);
        }
    }
    // The Unicode-named member of Rar2.rar is found by its stored OEM name.
    const rar::ArchiveListing listing = [&] {
        const Bytes a = sample("sharpcompress__Rar2.rar");
        const rar::MemorySource s(a.data(), a.size());
        return rar::scanArchive(s);
    }();
    ASSERT_EQ(listing.members.size(), 5u);
    // The empty password is enough here, and 15498 matches the size of TECT.TXT in the 1.5 sample.
    EXPECT_EQ(extract(sample("sharpcompress__Rar2.rar"), listing.members[4].name, "").data.size(), 15498u);
}

// Every member of both zxtune archives (stored, -m1..-m5, 3-channel audio, solid) is the
// reference payload.
TEST_F(SampleArchives, ZxtuneMembersEqualTheReferencePayload) {
    const Bytes etalon = sample("zxtune__etalon.bin");
    const Bytes plain = sample("zxtune__test_v2.rar");
    // Each of the seven members must equal the one reference payload byte for byte.
    for (const char* name : {"p0.bin", "p1.bin", "p2.bin", "p3.bin", "p4.bin", "p5.bin", "pMM.bin"}) {
        const Extracted e = extract(plain, name, "");
        ASSERT_TRUE(e.ok) << name;
        EXPECT_TRUE(e.data == etalon) << name;
    }
    // The solid member alone: its predecessor is decoded first.
    const Bytes solid = sample("zxtune__test_v2solid5.rar");
    // The upper-case name matches the stored "p5_solid.bin" through case folding.
    const Extracted second = extract(solid, "P5_SOLID.BIN", "");
    ASSERT_TRUE(second.ok);
    EXPECT_TRUE(second.data == etalon);
}

// Payloads stored in several archives, by different algorithms and ciphers, must agree.
TEST_F(SampleArchives, SamePayloadAcrossAlgorithmsAndCiphers) {
    const char* secretArchives[] = {
        "derived__rar14-password-compressed-as-rar15fmt.rar", "derived__rar14-password-stored-as-rar15fmt.rar",
        "junrar__rar15-password-compressed.rar",              "junrar__rar15-password-stored.rar",
        "junrar__rar20-password-compressed.rar",              "junrar__rar20-password-stored.rar"};
    // Lower-case "secret.txt" also relies on folding to find "SECRET.TXT"; the first archive sets
    // the reference for the rest.
    const Extracted reference = extract(sample(secretArchives[0]), "secret.txt", "password");
    ASSERT_TRUE(reference.ok);
    for (const char* archive : secretArchives) {
        EXPECT_TRUE(extract(sample(archive), "secret.txt", "password").data == reference.data) << archive;
    }

    // Forward slashes must find the members stored with backslashes.
    for (const char* name : {"exe/test.exe", "jpg/test.jpg"}) {
        const Extracted v15 = extract(sample("sharpcompress__Rar15.rar"), name, "");
        const Extracted v20 = extract(sample("sharpcompress__Rar2.rar"), name, "");
        ASSERT_TRUE(v15.ok && v20.ok) << name;
        EXPECT_TRUE(v15.data == v20.data) << name;
    }
    const Bytes tect15 = extract(sample("sharpcompress__Rar15.rar"), "tect.txt", "").data;
    EXPECT_EQ(tect15.size(), 15498u);
}

TEST_F(SampleArchives, SolidRar15MembersInAnyOrder) {
    const Bytes archive = sample("derived__rar14-solid-as-rar15fmt.rar");
    const rar::MemorySource source(archive.data(), archive.size());
    const rar::ArchiveListing listing = rar::scanArchive(source);
    // Without a solid archive, extracting in changing order would test nothing.
    ASSERT_TRUE(listing.solid());
    // Backwards, then forwards with one extractor: state is rebuilt or continued as needed.
    rar::MemberExtractor extractor(source, listing, "");
    std::vector<Bytes> backwards(3), forwards(3);
    for (int i = 2; i >= 0; --i) {
        std::uint64_t size = 0;
        // The size comes back through a 64-bit out parameter, and the buffer is released with
        // std::free.
        unsigned char* data = extractor.extract(static_cast<std::size_t>(i), &size);
        backwards[i].assign(data, data + size);
        std::free(data);
    }
    for (std::size_t i = 0; i < 3; ++i) {
        std::uint64_t size = 0;
        unsigned char* data = extractor.extract(i, &size);
        forwards[i].assign(data, data + size);
        std::free(data);
    }
    EXPECT_EQ(backwards, forwards);
    // The third member is the 12-byte THIRD.TXT from the size table.
    EXPECT_EQ(std::string(forwards[2].begin(), forwards[2].end()), "third tiny\r\n");
}

TEST_F(SampleArchives, CorruptMemberWrongMarkerAndWrongPasswordFail) {
    // LICENSE.TXT extracts from this same archive, so only this member's failure is tested.
    EXPECT_FALSE(extract(sample("junrar__abnormal__void-dist-v15.rar"), "BOATMO~1.WAV", "").ok);
    EXPECT_FALSE(extract(sample("junrar__rar14-password-compressed.RE.rar"), "SECRET.TXT", "password").ok);
    for (const char* archive :
         {"derived__rar14-password-compressed-as-rar15fmt.rar", "derived__rar14-password-stored-as-rar15fmt.rar",
          "junrar__rar15-password-compressed.rar", "junrar__rar15-password-stored.rar",
          "junrar__rar20-password-compressed.rar", "junrar__rar20-password-stored.rar"}) {
        // "Password" differs from the right password only in case: passwords are compared exactly,
        // unlike names.
        EXPECT_FALSE(extract(sample(archive), "SECRET.TXT", "Password").ok) << archive;
        EXPECT_FALSE(extract(sample(archive), "SECRET.TXT", "").ok) << archive;
    }
    EXPECT_FALSE(extract(sample("rarfile__rar202-comment-psw.rar"), "FILE1.TXT", "wrong").ok);
    // Directories and absent names are not members to extract.
    EXPECT_FALSE(extract(sample("sharpcompress__Rar15.rar"), "EXE", "").ok);
    // Stored only as EXE\TEST.EXE: a bare base name finds nothing.
    EXPECT_FALSE(extract(sample("sharpcompress__Rar15.rar"), "TEST.EXE", "").ok);
}

}  // namespace
