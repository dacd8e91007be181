// velmora-rar run as a user runs it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "ArchiveTestSupport.h"
#include "support/TempFolder.h"

using namespace rartest;

namespace {

// Each test gets a fresh temporary folder holding `in/load.png` and `in/a/b.png`, and runs the
// built `velmora-rar` binary through a shell.
class RarTool : public ::testing::Test {
protected:
    void SetUp() override {
        ::mkdir((dir_ + "/in").c_str(), 0700);
        ::mkdir((dir_ + "/in/a").c_str(), 0700);
        std::ofstream(dir_ + "/in/a/b.png") << "nested member";
        std::ofstream(dir_ + "/in/load.png") << "top member";
    }
    // `env -u` drops VELMORA_ARCHIVE_PASSWORD so a value from the caller's environment cannot
    // change which password applies. `2>&1` folds error text into `out`, so failure messages can
    // be searched like normal output.
    CommandResult tool(const std::string& args) {
        return runCommand("env -u VELMORA_ARCHIVE_PASSWORD '" VELMORA_BINARY_DIR "/tools/rar/velmora-rar' " + args +
                          " 2>&1");
    }
    velmora_test::TempFolder temp_{"rar-tool"};
    // `temp_` is declared before `dir_`, so the folder exists when `dir_` reads its path. Swapping
    // the two declarations would read an unconstructed member.
    const std::string dir_ = temp_.path().string();
};

TEST_F(RarTool, CreateListTestExtract) {
    const std::string archive = "'" + dir_ + "/out.rar'";
    // `-C` makes the member names relative to `in`. The archive stores `a/b.png` with a backslash,
    // which `list` then shows.
    ASSERT_EQ(tool("create --encrypt 2.0 -C '" + dir_ + "/in' " + archive + " load.png a/b.png").status, 0);

    const CommandResult list = tool("list " + archive);
    EXPECT_EQ(list.status, 0);
    EXPECT_NE(list.out.find("a\\b.png"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("encrypted"), std::string::npos) << list.out;

    // Without --password the show's setting applies, which is what create used too.
    const CommandResult ok = tool("test " + archive);
    EXPECT_EQ(ok.status, 0);
    EXPECT_NE(ok.out.find("2 passed, 0 failed"), std::string::npos) << ok.out;
    const CommandResult bad = tool("--password other test " + archive);
    // Exit status 1 means at least one member failed. With the wrong password both members fail.
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.out.find("0 passed, 2 failed"), std::string::npos) << bad.out;

    // The lookup is expected to ignore case and accept `_` in place of the stored backslash.
    EXPECT_EQ(tool("extract " + archive + " A_B.PNG").out, "nested member");
    EXPECT_EQ(tool("extract " + archive + " missing.png").status, 1);
    EXPECT_EQ(tool("create " + archive + " ../escape").status, 1);
    // Status 2 is kept for an unknown command, apart from the 1 used for failed work.
    EXPECT_EQ(tool("bogus").status, 2);
}

TEST_F(RarTool, TestCountsTheCorruptSampleMember) {
    const std::string samples = samplesDir();
    // The tests that need the sample archives skip rather than fail when `samplesDir()` finds
    // none.
    if (samples.empty()) GTEST_SKIP() << "sample archives not found: skipped";
    const CommandResult r = tool("test '" + samples + "/junrar__abnormal__void-dist-v15.rar'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("1 passed, 1 failed"), std::string::npos) << r.out;
    // This sample has seven members, and all of them pass only with this password.
    const CommandResult all = tool("--password password test '" + samples + "/zxtune__test_v2.rar'");
    EXPECT_EQ(all.status, 0);
    EXPECT_NE(all.out.find("7 passed, 0 failed"), std::string::npos) << all.out;
}

}  // namespace
