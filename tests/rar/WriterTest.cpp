// The archive writer: what it writes reads back through our reader, and the independent
// unar/lsar peer lists, tests and extracts it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "ArchiveTestSupport.h"
#include "RarWriter.h"
#include "support/TempFolder.h"

using namespace rartest;

namespace {

// Four members cover data much longer than one block, an empty member, a nested name with a
// backslash, and a three-byte member whose size is not a whole 2.0 block.
std::vector<rar::WriterMember> sampleMembers() {
    std::vector<rar::WriterMember> members(4);
    members[0].name = "load.png";
    for (int i = 0; i < 5000; ++i) members[0].data.push_back(static_cast<unsigned char>(i * 7 + (i >> 8)));
    members[1].name = "empty.txt";
    members[2].name = "sub\\nested.bin";
    members[2].data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};  // exactly one 2.0 block
    members[3].name = "odd.txt";
    members[3].data = {'a', 'b', 'c'};
    return members;
}

// Every cipher the writer offers, including none. Both tests loop over all of them.
const rar::WriterCipher kCiphers[] = {rar::WriterCipher::None, rar::WriterCipher::Rar13, rar::WriterCipher::Rar15,
                                      rar::WriterCipher::Rar20};

TEST(RarWriter, ReadsBackWithEveryCipher) {
    const auto members = sampleMembers();
    for (const rar::WriterCipher cipher : kCiphers) {
        SCOPED_TRACE(static_cast<int>(cipher));
        const Bytes archive = rar::buildStoredArchive(members, cipher, "Wq8uT");
        for (const auto& m : members) {
            const Extracted e = extract(archive, m.name, "Wq8uT");
            ASSERT_TRUE(e.ok) << m.name;
            EXPECT_EQ(e.data, m.data) << m.name;
            // A password differing only in case must fail for encrypted members. Empty members are
            // left out because they have no data to check against.
            if (cipher != rar::WriterCipher::None && !m.data.empty()) {
                EXPECT_FALSE(extract(archive, m.name, "wq8ut").ok) << m.name;
            }
        }
        // The member stored as `sub\nested.bin` is also found when asked for with `/`.
        EXPECT_TRUE(extract(archive, "sub/nested.bin", "Wq8uT").ok);
    }
    // An unknown cipher name is refused by throwing a `std::string`.
    EXPECT_THROW(rar::parseWriterCipher("3.0"), std::string);
    EXPECT_EQ(rar::parseWriterCipher("1.3"), rar::WriterCipher::Rar13);
}

class UnarPeer : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in `SetUp` skips the whole test when either peer program is missing.
        if (!haveCommand("lsar") || !haveCommand("unar")) GTEST_SKIP() << "unar/lsar not installed: skipped";
    }
    velmora_test::TempFolder temp_{"rar-writer"};
    const std::string dir_ = temp_.path().string();
};

TEST_F(UnarPeer, ListsTestsAndExtractsWhatTheWriterMakes) {
    const auto members = sampleMembers();
    int n = 0;
    for (const rar::WriterCipher cipher : kCiphers) {
        SCOPED_TRACE(static_cast<int>(cipher));
        // Each cipher writes its own file (`a0.rar` to `a3.rar`), so a failure leaves every
        // archive in place to inspect.
        const std::string path = dir_ + "/a" + std::to_string(n++) + ".rar";
        const Bytes archive = rar::buildStoredArchive(members, cipher, "s3cret");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(archive.data()),
                                                    static_cast<std::streamsize>(archive.size()));
        const CommandResult list = runCommand("lsar '" + path + "' 2>&1");
        EXPECT_EQ(list.status, 0) << list.out;
        EXPECT_NE(list.out.find("sub/nested.bin"), std::string::npos) << list.out;
        const CommandResult test = runCommand("lsar -t -p s3cret '" + path + "' 2>&1");
        EXPECT_EQ(test.status, 0) << test.out;
        // All four members, including the empty one, must pass `lsar`'s test with the right
        // password.
        EXPECT_NE(test.out.find("4 passed, 0 failed"), std::string::npos) << test.out;
        if (cipher != rar::WriterCipher::None) {
            const CommandResult wrong = runCommand("lsar -t -p nope '" + path + "' 2>&1");
            // With a wrong password only a nonzero status is required, since the output wording is
            // the peer's own.
            EXPECT_NE(wrong.status, 0) << wrong.out;
        }
        // unar's exit status is unreliable on stdout extraction: compare the bytes.
        const CommandResult out = runCommand("unar -q -o - -p s3cret '" + path + "' load.png 2>/dev/null");
        // Only the first member is compared, streamed to stdout; the error output is discarded.
        EXPECT_TRUE(Bytes(out.out.begin(), out.out.end()) == members[0].data);
    }
}

}  // namespace
