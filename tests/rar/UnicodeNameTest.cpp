// Member names in RAR's Unicode form: decoded to UTF-8, written by the writer, shown by
// `velmora-rar list` and found by `velmora-rar extract` under either name.
#include <gtest/gtest.h>

#include <fstream>

#include "ArchiveTestSupport.h"
#include "RarWriter.h"
#include "rar/ByteSource.h"
#include "rar/RarArchive.h"
#include "rar/RarExtract.h"
#include "rar/UnicodeName.h"
#include "support/TempFolder.h"

using namespace rartest;

namespace {

// Builds a byte string from integers, so the cases can hold zero bytes and values above 0x7F
// without escape sequences.
std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (const int v : values) s += static_cast<char>(v);
    return s;
}

TEST(UnicodeName, DecodesEachOperation) {
    struct Case {
        const char* what;
        std::string oem;
        std::string encoded;
        std::string utf8;
    };
    // Each case gives the OEM name, the encoded Unicode field and the UTF-8 that should come out.
    // Damaged input yields whatever was decoded before the fault, never an error.
    const std::vector<Case> cases = {
        // As RAR 2.x wrote it in the Rar2 sample: four characters with the high byte 0x04,
        // then a run of four copied from the OEM name.
        {"high byte, copied run", "????.txt", bytes({0x04, 0x55, 0x42, 0x35, 0x41, 0x42, 0xC0, 0x02}), "тест.txt"},
        {"single bytes", "abcd", bytes({0x00, 0x00, 'a', 'b', 'c', 'd'}), "abcd"},
        {"two-byte characters", "?", bytes({0x00, 0x80, 0x3A, 0x26}), "☺"},
        // Corrected run: (OEM byte + 0x50) mod 256 with the high byte above: E0 E1 -> U+0430 U+0431.
        {"corrected run", "\xE0\xE1", bytes({0x04, 0xC0, 0x80, 0x50}), "аб"},
        {"surrogate pair", "?", bytes({0x00, 0xA0, 0x3D, 0xD8, 0x00, 0xDE}), "😀"},
        {"lone surrogate", "?", bytes({0x00, 0x80, 0x00, 0xDC}), "\xEF\xBF\xBD"},
        {"more than four operations", "abcdef", bytes({0x00, 0x00, 'a', 'b', 'c', 'd', 0x40, 'e'}), "abcde"},
        // Damaged or cut short: decoding ends where the data does.
        {"missing second byte", "ab", bytes({0x00, 0x20, 'a', 0x34}), "a"},
        {"missing correction", "ab", bytes({0x00, 0xC0, 0x80}), ""},
        {"run past the OEM name", "ab", bytes({0x00, 0xC0, 0x05}), "ab"},
        {"zero character", "ab", bytes({0x00, 0x00, 'a', 0x00, 'b'}), "a"},
        {"nothing but the high byte", "ab", bytes({0x04}), ""},
        {"empty", "ab", "", ""},
    };
    // The case's `what` text is attached to each failure, so a broken case is named in the test
    // output.
    for (const Case& c : cases) EXPECT_EQ(rar::decodeUnicodeName(c.oem, c.encoded), c.utf8) << c.what;
}

TEST(UnicodeName, EncodesWhatItDecodes) {
    // Decoding is done against an OEM name of `?` only, of the same byte length. The encoder
    // therefore has to carry every character itself instead of relying on runs copied from the
    // real OEM name.
    for (const std::string name : {"plain.txt", "тест.txt", "dir\\Ünïcödé ☺.png", "😀 and 😁", "日本語"}) {
        const std::string encoded = rar::encodeUnicodeName(name);
        EXPECT_EQ(rar::decodeUnicodeName(std::string(name.size(), '?'), encoded), name) << name;
    }
    // Malformed UTF-8 and an embedded zero byte must be rejected by throwing a `std::string`, not
    // encoded.
    for (const std::string& bad : std::vector<std::string>{"\xC0\x80", "\xE2\x82", "\xED\xA0\x80", "\xFF", "a\x80", std::string(1, '\0')})
        EXPECT_THROW(rar::encodeUnicodeName(bad), std::string) << bad;
}

// Builds a writer member from an OEM name, an optional Unicode name (empty means none) and its
// text as data bytes.
rar::WriterMember member(std::string oem, std::string unicode, std::string text) {
    rar::WriterMember m;
    m.name = std::move(oem);
    m.unicodeName = std::move(unicode);
    m.data.assign(text.begin(), text.end());
    return m;
}

// Three members cover a Cyrillic name behind a `?` OEM name, a name with no Unicode form, and a
// folder path whose Unicode form differs from the OEM one.
const std::vector<rar::WriterMember> kMembers = {member("????.txt", "тест.txt", "cyrillic"),
                                                 member("plain.txt", "", "plain"),
                                                 member("dir\\?.png", "dir\\☺.png", "smile")};

TEST(UnicodeName, WriterStoresAndReaderFindsBothNames) {
    // The archive is encrypted with the 2.0 cipher. The header CRC check below then covers headers
    // that carry both names.
    const Bytes archive = rar::buildStoredArchive(kMembers, rar::WriterCipher::Rar20, "pw");
    const rar::MemorySource source(archive.data(), archive.size());
    const rar::ArchiveListing listing = rar::scanArchive(source);
    ASSERT_EQ(listing.members.size(), 3u);
    EXPECT_EQ(listing.members[0].name, "????.txt");
    EXPECT_EQ(listing.members[0].unicodeName, "тест.txt");
    EXPECT_EQ(listing.members[0].displayName(), "тест.txt");
    EXPECT_TRUE(listing.members[0].headerCrcOk);
    EXPECT_EQ(listing.members[1].unicodeName, "");
    EXPECT_EQ(listing.members[1].displayName(), "plain.txt");
    EXPECT_EQ(listing.members[2].unicodeName, "dir\\☺.png");

    // `extractMember` hands back a buffer that the caller releases with `std::free`. A failed
    // lookup is reported as `<not found>`, so a miss can be told apart from empty content.
    const auto found = [&](const char* name, rar::NameForms forms) {
        unsigned char* data = nullptr;
        std::uint32_t size = 0;
        const bool ok = rar::extractMember(source, name, "pw", &data, &size, forms);
        std::string text(reinterpret_cast<const char*>(data), size);
        std::free(data);
        return ok ? text : std::string("<not found>");
    };
    EXPECT_EQ(found("тест.txt", rar::NameForms::storedOrUnicode), "cyrillic");
    EXPECT_EQ(found("????.txt", rar::NameForms::storedOrUnicode), "cyrillic");
    // The Unicode form also matches regardless of case and with `/` for the stored backslash.
    EXPECT_EQ(found("DIR/☺.PNG", rar::NameForms::storedOrUnicode), "smile");
    // The show's own lookup keeps to the stored names.
    EXPECT_EQ(found("тест.txt", rar::NameForms::stored), "<not found>");
    EXPECT_EQ(found("????.txt", rar::NameForms::stored), "cyrillic");
}

TEST(UnicodeName, TheSampleArchivesName) {
    const std::string samples = samplesDir();
    if (samples.empty()) GTEST_SKIP() << "sample archives not found: skipped";
    const Bytes archive = readFile(samples + "/sharpcompress__Rar2.rar");
    const rar::MemorySource source(archive.data(), archive.size());
    const rar::ArchiveListing listing = rar::scanArchive(source);
    ASSERT_EQ(listing.members.size(), 5u);
    EXPECT_EQ(listing.members[4].name, "????.txt");
    EXPECT_EQ(listing.members[4].unicodeName, "тест.txt");
    // Only the fifth sample member carries a Unicode name. The other four must come back with an
    // empty one.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(listing.members[i].unicodeName, "") << i;
}

class UnicodeTool : public ::testing::Test {
protected:
    void SetUp() override {
        // No cipher, so the tool can list and extract without any password.
        const Bytes archive = rar::buildStoredArchive(kMembers, rar::WriterCipher::None, "");
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
    }
    CommandResult tool(const std::string& args) {
        return runCommand("'" VELMORA_BINARY_DIR "/tools/rar/velmora-rar' " + args + " 2>&1");
    }
    velmora_test::TempFolder temp_{"rar-unicode"};
    // `path_` is built from `dir_`, which is declared earlier in the same declaration and so is
    // initialised first.
    const std::string dir_ = temp_.path().string(), path_ = dir_ + "/names.rar";
};

TEST_F(UnicodeTool, ListShowsUtf8AndExtractTakesEitherName) {
    const CommandResult list = tool("list '" + path_ + "'");
    EXPECT_EQ(list.status, 0);
    // The columns stay aligned: names are padded by characters, not bytes.
    EXPECT_NE(list.out.find("\nтест.txt" + std::string(32, ' ') + " "), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("\ndir\\☺.png "), std::string::npos) << list.out;
    // When a Unicode name exists, the OEM form with its question marks never appears in the
    // listing.
    EXPECT_EQ(list.out.find("????"), std::string::npos) << list.out;
    EXPECT_EQ(tool("extract '" + path_ + "' тест.txt").out, "cyrillic");
    EXPECT_EQ(tool("extract '" + path_ + "' '????.txt'").out, "cyrillic");
    EXPECT_EQ(tool("extract '" + path_ + "' dir/☺.png").out, "smile");
    // A name matching neither form gives exit status 1.
    EXPECT_EQ(tool("extract '" + path_ + "' тест.doc").status, 1);
    const CommandResult test = tool("test '" + path_ + "'");
    EXPECT_NE(test.out.find("OK      тест.txt"), std::string::npos) << test.out;
}

// An independent reader sees the same Unicode names the writer stored.
TEST_F(UnicodeTool, LsarReadsTheWrittenNames) {
    if (!haveCommand("lsar")) GTEST_SKIP() << "lsar not installed: skipped";
    const CommandResult list = runCommand("lsar '" + path_ + "' 2>&1");
    EXPECT_EQ(list.status, 0);
    // `lsar` prints each name on its own line with `/` as the folder separator.
    EXPECT_NE(list.out.find("\nтест.txt\n"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("\ndir/☺.png\n"), std::string::npos) << list.out;
}

}  // namespace
