#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "RarWriter.h"
#include "assets/ArchiveSettings.h"
#include "assets/PackFS.h"
#include "support/TempFolder.h"

namespace {

std::string contentOf(const MemFile* f) { return std::string(reinterpret_cast<const char*>(f->data), f->size); }

// Each test runs in a fresh directory holding "rizoda.ra" and data/, as the show does.
class PackFSTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("VELMORA_ARCHIVE_PASSWORD");
        inside_.emplace(dir_);
        ::mkdir("data", 0700);
    }
    void TearDown() override {
        ::unsetenv("VELMORA_ARCHIVE_PASSWORD");
        inside_.reset();
    }
    static void writeFile(const std::string& path, const std::string& content) {
        std::ofstream(path, std::ios::binary) << content;
    }
    // The show's archive: encrypted with the 2.0 cipher under the password setting.
    static void writeArchive(const std::vector<std::pair<std::string, std::string>>& members,
                             const char* password = ArchiveSettings::password()) {
        std::vector<rar::WriterMember> list;
        for (const auto& [name, content] : members) {
            rar::WriterMember m;
            m.name = name;
            m.data.assign(content.begin(), content.end());
            list.push_back(m);
        }
        const auto bytes = rar::buildStoredArchive(list, rar::WriterCipher::Rar20, password);
        std::ofstream("rizoda.ra", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::string opened(const char* name) {
        MemFile* f = PackFS::open(name);
        if (f == nullptr) return "<null>";
        EXPECT_EQ(f->pos, 0u);
        std::string s = contentOf(f);
        PackFS::close(f);
        return s;
    }
    velmora_test::TempFolder temp_{"packfs"};
    const std::string dir_ = temp_.path().string();
    std::optional<velmora_test::WorkingFolder> inside_;
};

TEST_F(PackFSTest, ArchiveComesFirstWithTheShowsNameRules) {
    writeArchive({{"load.png", "from archive"}, {"a\\b.png", "nested"}, {"only.txt", "archive only"}});
    writeFile("data/load.png", "loose file");
    writeFile("data/loose.txt", "loose only");
    EXPECT_EQ(opened("load.png"), "from archive");
    EXPECT_EQ(opened("LOAD.PNG"), "from archive");
    EXPECT_EQ(opened("a_b.png"), "nested");
    EXPECT_EQ(opened("a/b.png"), "nested");
    EXPECT_EQ(opened("only.txt"), "archive only");
    EXPECT_EQ(opened("loose.txt"), "loose only");
    // A member inside a directory is not found by its plain name.
    EXPECT_EQ(opened("b.png"), "<null>");
    EXPECT_EQ(opened("missing.png"), "<null>");
}

TEST_F(PackFSTest, WrongPasswordOrNoArchiveFallsBackToLooseFiles) {
    writeArchive({{"load.png", "from archive"}, {"only.txt", "archive only"}}, "not the setting");
    writeFile("data/load.png", "loose file");
    EXPECT_EQ(opened("load.png"), "loose file");
    EXPECT_EQ(opened("only.txt"), "<null>");

    // The environment overrides the password setting.
    ::setenv("VELMORA_ARCHIVE_PASSWORD", "not the setting", 1);
    EXPECT_EQ(opened("load.png"), "from archive");
    ::unsetenv("VELMORA_ARCHIVE_PASSWORD");

    ASSERT_EQ(std::remove("rizoda.ra"), 0);
    EXPECT_EQ(opened("load.png"), "loose file");
    EXPECT_EQ(opened("only.txt"), "<null>");
    // A damaged archive is no archive either.
    writeFile("rizoda.ra", "Rar!\x1a\x07");
    EXPECT_EQ(opened("load.png"), "loose file");
}

TEST_F(PackFSTest, PasswordSetting) {
    EXPECT_STREQ(ArchiveSettings::password(), BUILD_ARCHIVE_PASSWORD);
    EXPECT_STREQ(BUILD_ARCHIVE_PASSWORD, "Wq8uT");
    ::setenv("VELMORA_ARCHIVE_PASSWORD", "other", 1);
    EXPECT_STREQ(ArchiveSettings::password(), "other");
    ::setenv("VELMORA_ARCHIVE_PASSWORD", "", 1);
    EXPECT_STREQ(ArchiveSettings::password(), BUILD_ARCHIVE_PASSWORD);
    EXPECT_STREQ(ArchiveSettings::archiveName, "rizoda.ra");
}

// Loose names never leave data/: absolute paths, ".." components and paths longer than the
// 256-byte buffer fail, even when the file they point at exists.
TEST_F(PackFSTest, LooseNamesStayInsideData) {
    writeFile("secret.txt", "outside");
    ::mkdir("data/sub", 0700);
    writeFile("data/sub/inner.txt", "inside");
    const std::string outside = dir_ + "/secret.txt";
    EXPECT_EQ(opened("../secret.txt"), "<null>");
    EXPECT_EQ(opened("sub/../../secret.txt"), "<null>");
    EXPECT_EQ(opened(outside.c_str()), "<null>");
    EXPECT_EQ(opened(""), "<null>");
    EXPECT_EQ(opened("sub"), "<null>");  // a directory is not a file
    EXPECT_EQ(opened("sub/inner.txt"), "inside");
    EXPECT_EQ(opened("sub/..hidden"), "<null>");  // a plain name that merely starts with ".."

    // 250 characters fit "data/" + name + NUL exactly; 251 do not.
    const std::string fits(250, 'f');
    const std::string tooLong(251, 'f');
    writeFile("data/" + fits, "fits");
    EXPECT_EQ(opened(fits.c_str()), "fits");
    EXPECT_EQ(opened(tooLong.c_str()), "<null>");
    EXPECT_EQ(PackFS::open(nullptr), nullptr);
}

// A data/ folder made where names ignore case: loose files match as archive members do (ASCII
// case aside, '/', '\\' and '_' alike), an exact name first, and still only below data/.
TEST_F(PackFSTest, LooseNamesMatchAsArchiveMembersDo) {
    ::mkdir("data/Photos", 0700);
    ::mkdir("data/Quorix", 0700);
    writeFile("data/Photo.PNG", "photo");
    writeFile("data/Photos/Beach.JPG", "beach");
    writeFile("data/Quorix/Ring.mesh", "ring");
    writeFile("data/exact.txt", "lower");
    writeFile("data/EXACT.txt", "upper");
    writeFile("data/Twin.txt", "first in byte order");
    writeFile("data/twin.TXT", "second");
    writeFile("Secret.TXT", "outside");
    const struct {
        const char* name;
        const char* content;
    } cases[] = {
        {"photo.png", "photo"},
        {"PHOTO.png", "photo"},
        {"photos/beach.jpg", "beach"},
        {"photos\\beach.jpg", "beach"},
        {"photos_beach.jpg", "beach"},
        {"quorix_ring.mesh", "ring"},
        {"exact.txt", "lower"},
        {"EXACT.txt", "upper"},
        {"Exact.txt", "upper"},  // "EXACT.txt" comes before "exact.txt" in byte order
        {"TWIN.txt", "first in byte order"},
        {"photo.pn", "<null>"},
        {"photos", "<null>"},           // a folder is not a file
        {"photos_", "<null>"},
        {"secret.txt", "<null>"},       // beside data/, not in it
        {"..\\secret.txt", "<null>"},
        {"photos_.._.._secret.txt", "<null>"},
    };
    for (const auto& c : cases) EXPECT_EQ(opened(c.name), c.content) << c.name;
}

TEST_F(PackFSTest, ReadCountsWholeItems) {
    writeFile("data/fourteen.bin", "ABCDEFGHIJKLMN");
    MemFile* f = PackFS::open("fourteen.bin");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->size, 14u);
    char buf[16] = {};
    EXPECT_EQ(PackFS::read(buf, 4, 4, f), 3u);
    EXPECT_EQ(f->pos, 12u);
    EXPECT_EQ(std::string(buf, 12), "ABCDEFGHIJKL");
    EXPECT_EQ(buf[12], 0);  // the partial item is not copied
    EXPECT_EQ(PackFS::read(buf, 2, 1, f), 1u);
    EXPECT_EQ(f->pos, 14u);
    EXPECT_EQ(std::string(buf, 2), "MN");
    EXPECT_EQ(PackFS::read(buf, 1, 1, f), 0u);
    EXPECT_EQ(PackFS::read(buf, 0xFFFFFFFFu, 1, f), 0u);  // pos + itemSize must not wrap

    f->pos = 0;
    EXPECT_EQ(PackFS::read(buf, 4, 0, f), 0u);
    EXPECT_EQ(PackFS::read(nullptr, 4, 1, f), 0u);
    EXPECT_EQ(f->pos, 0u);
    EXPECT_EQ(PackFS::read(buf, 4, 1, nullptr), 0u);
    EXPECT_EQ(PackFS::close(f), 0);
    EXPECT_EQ(PackFS::close(nullptr), 0);
}

TEST_F(PackFSTest, ReadStringStopsAtNulAndAtTheEnd) {
    writeFile("data/strings.bin", std::string("first\0\0tail", 11));
    MemFile* f = PackFS::open("strings.bin");
    ASSERT_NE(f, nullptr);
    char* s = PackFS::readString(f);
    EXPECT_STREQ(s, "first");
    EXPECT_EQ(f->pos, 6u);
    std::free(s);
    s = PackFS::readString(f);  // at a NUL: empty text, one byte on
    EXPECT_STREQ(s, "");
    EXPECT_EQ(f->pos, 7u);
    std::free(s);
    s = PackFS::readString(f);  // no NUL before the end: taken as it is, never read past size
    EXPECT_STREQ(s, "tail");
    EXPECT_EQ(f->pos, 11u);
    std::free(s);
    s = PackFS::readString(f);
    EXPECT_STREQ(s, "");
    EXPECT_EQ(f->pos, 11u);
    std::free(s);
    EXPECT_EQ(PackFS::readString(nullptr), nullptr);
    PackFS::close(f);
}

TEST_F(PackFSTest, EmptyFilesOpen) {
    writeFile("data/empty.txt", "");
    writeArchive({{"empty.bin", ""}});
    for (const char* name : {"empty.txt", "empty.bin"}) {
        MemFile* f = PackFS::open(name);
        ASSERT_NE(f, nullptr) << name;
        EXPECT_EQ(f->size, 0u);
        EXPECT_EQ(f->pos, 0u);
        char* s = PackFS::readString(f);
        EXPECT_STREQ(s, "");
        std::free(s);
        PackFS::close(f);
    }
}

}  // namespace
