// Generating the show again gives the same bytes as the build's run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ShowFiles.h"
#include "support/TempFolder.h"

using namespace showfiles;
namespace fs = std::filesystem;

TEST(Generator, SecondRunWritesIdenticalFiles) {
    const velmora_test::TempFolder generated("showgen");
    const fs::path out = generated.path();
    // run throws if the generator fails, so no comparison runs on a partial folder.
    run(shellQuoted(std::string(VELMORA_BINARY_DIR) + "/tools/showgen/velmora-showgen") + " --fonts " + shellQuoted(VELMORA_SHOW_FONTS) +
        " --choreography " + shellQuoted(std::string(VELMORA_SOURCE_DIR) + "/tools/showgen/choreography.txt") + " " + shellQuoted(out.string()));
    std::vector<std::string> names;
    std::ifstream list(out / "assets.list");
    for (std::string line; std::getline(list, line);) names.push_back(line);
    // A short or empty list would let the per-file loop pass without checking anything.
    ASSERT_GT(names.size(), 40u);
    EXPECT_EQ(readFile((out / "assets.list").string()), readFile(genDir + "/assets.list"));
    for (const std::string& n : names) EXPECT_EQ(readFile((out / "assets" / n).string()), readFile(assetDir + "/" + n)) << n;
    EXPECT_EQ(readFile((out / "choreography.sync").string()), readFile(genDir + "/choreography.sync"));
    // Packed again, the archive is the same too (members keep fixed modification times).
    std::string pack = shellQuoted(rarTool) + " create --encrypt 2.0 -C " + shellQuoted((out / "assets").string()) + " " +
                       shellQuoted((out / "rizoda.ra").string());
    // Members are added in assets.list order, one quoted name each.
    for (const std::string& n : names) pack += " " + shellQuoted(n);
    run(pack + " 2>/dev/null");
    // Equal bytes need the same member order, contents and stored times as the build's archive.
    EXPECT_EQ(readFile((out / "rizoda.ra").string()), readFile(showDir + "/rizoda.ra"));
}
