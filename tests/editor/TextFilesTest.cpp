/*
 * Checks that replace writes the new text and keeps the earlier text beside it under the same name
 * with a trailing tilde, and that a refused write names the path and leaves the file as it was.
 */
#include "editor/TextFiles.h"

#include "../sync/SyncTestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

TEST(TextFiles, ReplaceKeepsThePreviousTextAndLeavesNoTemporaryFile) {
    TempFolder dir{"editor"};
    const std::string path = dir.file("show.sync");
    TextFiles::replace(path, "rows 2\n", "");
    TextFiles::replace(path, "rows 3\n", "rows 2\n");
    EXPECT_EQ(TextFiles::read(path), "rows 3\n");
    EXPECT_EQ(TextFiles::read(path + "~"), "rows 2\n");
    // Only the file and its tilde copy remain, so replace left no temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
    EXPECT_FALSE(TextFiles::read(dir.file("missing")));

    // A folder that cannot be written: a text naming the file, the old text untouched.
    chmod(dir.path().c_str(), 0500);
    try {
        TextFiles::replace(path, "rows 4\n", "rows 3\n");
        // Root ignores the folder's mode bits, so there the write may succeed and is not counted
        // as a failure.
        if (geteuid() != 0) ADD_FAILURE() << "wrote into a read-only folder";
    } catch (const std::string& why) {
        EXPECT_NE(why.find(path), std::string::npos) << why;
        EXPECT_EQ(TextFiles::read(path), "rows 3\n");
    }
    chmod(dir.path().c_str(), 0700);
}

}  // namespace
