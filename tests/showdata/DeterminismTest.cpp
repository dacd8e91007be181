// Generating the show again gives the same bytes as the build's run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ShowFiles.h"

using namespace showfiles;
namespace fs = std::filesystem;

TEST(Generator, SecondRunWritesIdenticalFiles) {
    const fs::path out = fs::temp_directory_path() / ("velmora-showgen-" + std::to_string(::getpid()));
    fs::remove_all(out);
    const std::string cmd = std::string("'") + VELMORA_BINARY_DIR + "/tools/showgen/velmora-showgen' --fonts '" + VELMORA_SHOW_FONTS +
                            "' --choreography '" + VELMORA_SOURCE_DIR + "/tools/showgen/choreography.txt' '" + out.string() + "' >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::vector<std::string> names;
    std::ifstream list(out / "assets.list");
    for (std::string line; std::getline(list, line);) names.push_back(line);
    ASSERT_GT(names.size(), 40u);
    EXPECT_EQ(readFile((out / "assets.list").string()), readFile(genDir + "/assets.list"));
    for (const std::string& n : names) EXPECT_EQ(readFile((out / "assets" / n).string()), readFile(assetDir + "/" + n)) << n;
    EXPECT_EQ(readFile((out / "data" / syncName).string()), readFile(genDir + "/data/" + syncName));
    fs::remove_all(out);
}
