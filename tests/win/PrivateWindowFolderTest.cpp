// Every test process runs with a window folder of its own, so a show (or another test run) of
// the same user is never found by the window lookups of tests and of the programs they start.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/win/WinApi.h"

namespace {

TEST(PrivateWindowFolder, EachTestProcessHasAFreshOneOfItsOwn) {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_NE(dir, nullptr);
    EXPECT_NE(std::string(dir).find("/velmora-test-"), std::string::npos) << dir;
    struct stat info {};
    ASSERT_EQ(stat(dir, &info), 0) << dir;
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, geteuid());
    // Nothing published there but by this process: the show's window is not to be found.
    EXPECT_EQ(FindWindowA("d3d9", "Velmora"), nullptr);
}

}  // namespace
