// What the packed file system does with hostile surroundings: an archive or data file that is
// a FIFO, and the reasons it gives when a member cannot be read.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "DataDir.h"
#include "RarWriter.h"
#include "assets/ArchiveSettings.h"
#include "assets/MaterialLoader.h"
#include "assets/PackFS.h"
#include "support/RunCommand.h"
#include "sync/SyncFile.h"

namespace {

// Each test runs in a fresh folder holding data/, as the show does.
class PackFSHardening : public ::testing::Test {
protected:
    void SetUp() override { ::unsetenv("VELMORA_ARCHIVE_PASSWORD"); }
    static void writeFile(const std::string& path, const std::string& content) {
        std::ofstream(path, std::ios::binary) << content;
    }
    static std::vector<unsigned char> archive(const std::vector<std::pair<std::string, std::string>>& members,
                                              const char* password) {
        std::vector<rar::WriterMember> list;
        for (const auto& [name, content] : members) {
            rar::WriterMember m;
            m.name = name;
            m.data.assign(content.begin(), content.end());
            list.push_back(m);
        }
        return rar::buildStoredArchive(list, rar::WriterCipher::Rar20, password);
    }
    static void writeArchive(const std::vector<unsigned char>& bytes) {
        std::ofstream("rizoda.ra", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // The failure text of opening name, or "<opened>".
    static std::string failureOf(const char* name) {
        MemFile* f = PackFS::open(name);
        if (f != nullptr) {
            PackFS::close(f);
            return "<opened>";
        }
        return PackFS::lastFailure();
    }
    DataDir folder_;
};

// Runs body in a child process that must end by itself within 20 s; its exit runs every
// static destructor (the archive read-ahead thread is joined there). Returns the exit code,
// or 128 + the signal that ended it.
int inChild(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(20);
        std::exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(PackFSHardening, FifosAreRefusedWithoutWaitingAndNothingBlocksTheExit) {
    ASSERT_EQ(::mkfifo("rizoda.ra", 0600), 0);
    ASSERT_EQ(::mkfifo("data/pipe.png", 0600), 0);
    ASSERT_EQ(::mkfifo("data/sync", 0600), 0);
    writeFile("data/loose.png", "loose");
    const int code = inChild([] {
        MemFile* f = PackFS::open("loose.png");
        if (f == nullptr || f->size != 5) return 2;
        PackFS::close(f);
        if (PackFS::open("pipe.png") != nullptr) return 3;
        if (PackFS::lastFailure() != "rizoda.ra is not a regular file; data/pipe.png is not a regular file") return 4;
        std::string why;
        if (SyncFile().read("data/sync", &why) || why != "data/sync is not a regular file") return 5;
        return 0;
    });
    EXPECT_EQ(code, 0) << (code == 128 + SIGALRM ? "hung" : "wrong result");

    // The archive tool refuses it too, at once.
    const std::string tool = VELMORA_BINARY_DIR "/tools/rar/velmora-rar";
    velmora_test::CommandOptions options;
    options.errors = velmora_test::ErrorStream::Apart;
    options.limit = std::chrono::seconds(20);
    const velmora_test::CommandResult ran = velmora_test::runCommand(tool + " test rizoda.ra", options);
    ASSERT_NE(ran.status, -1) << "hung";
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err, "velmora-rar: rizoda.ra is not a regular file\n");
}

TEST_F(PackFSHardening, FailuresSayWhatIsWrongWithTheArchive) {
    const char* password = ArchiveSettings::password();
    const auto good = archive({{"load.png", std::string(3000, 'x')}, {"other.xml", "<m/>"}}, password);
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        const char* name;
        std::string failure;
    };
    std::vector<unsigned char> truncated(good.begin(), good.begin() + 1000);
    const Case cases[] = {
        {"wrong password", archive({{"load.png", "pixels"}}, "not the password"), "load.png",
         "rizoda.ra: load.png: CRC failed (corrupt data or wrong password); no loose file data/load.png either"},
        {"truncated in the member", truncated, "load.png",
         "rizoda.ra: load.png: packed data runs past the end (archive truncated); no loose file data/load.png either"},
        {"truncated before the member", truncated, "other.xml",
         "rizoda.ra: archive truncated: packed data of load.png runs past the end; no loose file data/other.xml either"},
        {"not an archive", {'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0, 0, 0}, "load.png",
         "rizoda.ra: not a RAR archive (no RAR 1.5-2.x marker); no loose file data/load.png either"},
        {"really absent", good, "absent.png", ""},
    };
    for (const Case& c : cases) {
        writeArchive(c.bytes);
        EXPECT_EQ(failureOf(c.name), c.failure) << c.what;
    }
    // With no archive at all, a missing file is simply not found.
    ::unlink("rizoda.ra");
    EXPECT_EQ(failureOf("load.png"), "");
    // A loose file still serves when the member is damaged, and nothing is reported then.
    writeArchive(archive({{"load.png", "pixels"}}, "not the password"));
    writeFile("data/load.png", "loose");
    EXPECT_EQ(failureOf("load.png"), "<opened>");
}

TEST_F(PackFSHardening, LoadersPassTheReasonOnAndShortenLongNames) {
    writeArchive(archive({{"m.xml", "<m/>"}}, "not the password"));
    MaterialLoader loader;
    auto error = [&loader](const std::string& name) {
        try {
            loader.get(name);
        } catch (const std::string& e) {
            return e;
        }
        return std::string("(loaded)");
    };
    EXPECT_EQ(error("m.xml"),
              "Failed to load m.xml\n"
              "rizoda.ra: m.xml: CRC failed (corrupt data or wrong password); no loose file data/m.xml either");
    EXPECT_EQ(error("absent.xml"), "Failed to load absent.xml\nFile not found");

    const std::string huge(2'000'000, 'n');
    const std::string text = error(huge);
    EXPECT_LT(text.size(), 600u) << text.substr(0, 600);
    EXPECT_EQ(text.rfind("Failed to load " + huge.substr(0, 120) + "... (2000000 bytes)\n", 0), 0u)
        << text.substr(0, 300);
}

}  // namespace
