/*
 * Tests the player's command-line parsing and its search for a show folder. `parse` turns owned
 * strings into the string views that `parsePlayerOptions` takes, and `describe` flattens the
 * options it returns into one line, so each table case is a single string comparison. The error
 * cases check that a rejection yields a one-line message that starts with "velmora: " and quotes
 * the offending word. `ShowFolderTest` builds a small tree of folders, each of a different kind,
 * in a temporary folder, and checks the order in which `findShowFolder` tries them: the argument,
 * then the current folder, then the installed show.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/PlayerOptions.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

std::optional<PlayerOptions> parse(const std::vector<std::string>& words, std::string& error) {
    // The views borrow from `words`, which stays alive for the whole call.
    std::vector<std::string_view> args(words.begin(), words.end());
    return parsePlayerOptions(args, error);
}

// What a command line sets, written out for comparison.
std::string describe(const PlayerOptions& o) {
    const ShowSettings& s = o.settings;
    // Width and height appear only when the size is neither `show` nor `desktop`, as in
    // "1600x1200".
    std::string size = s.size == ShowSettings::Size::show      ? "show"
                       : s.size == ShowSettings::Size::desktop ? "desktop"
                                                               : std::to_string(s.width) + "x" + std::to_string(s.height);
    // Defaults print nothing where possible: vsync on adds no word, so only "novsync" marks a
    // change.
    return std::string(o.help ? "help " : "") + (o.version ? "version " : "") + (o.check ? "check " : "") +
           (s.fullScreen ? "full " : "windowed ") + (s.sound ? "sound " : "silent ") + (s.vsync ? "" : "novsync ") +
           (s.loop ? "loop " : "") + "size=" + size + " start=" + std::to_string(static_cast<long long>(s.startRow)) +
           " dir=" + o.showDir.value_or("-");
}

TEST(PlayerOptions, AcceptedCommandLinesInAnyOrder) {
    struct Case {
        std::vector<std::string> args;
        const char* expected;
    };
    // The start cases imply 48 rows per bar, 12 per beat and 31 per second: "40:" is 40*48=1920,
    // "40:2:6" is 1920+2*12+6=1950, and "10s" is 10*31=310.
    const Case cases[] = {
        {{}, "full sound size=show start=0 dir=-"},
        {{"--help"}, "help full sound size=show start=0 dir=-"},
        {{"-h", "--bogus"}, nullptr},  // help does not hide a usage error
        {{"--version"}, "version full sound size=show start=0 dir=-"},
        {{"--check", "--no-sound"}, "check full silent size=show start=0 dir=-"},
        {{"--windowed"}, "windowed sound size=show start=0 dir=-"},
        {{"--windowed", "--fullscreen"}, "full sound size=show start=0 dir=-"},
        {{"show", "--windowed", "--no-sound"}, "windowed silent size=show start=0 dir=show"},
        {{"--no-sound", "show", "--loop", "--no-vsync"}, "full silent novsync loop size=show start=0 dir=show"},
        {{"--size", "1600x1200"}, "full sound size=1600x1200 start=0 dir=-"},
        {{"--size=1920x1080", "d"}, "full sound size=1920x1080 start=0 dir=d"},
        {{"--size", "desktop"}, "full sound size=desktop start=0 dir=-"},
        {{"--size", "8192x1"}, "full sound size=8192x1 start=0 dir=-"},
        // Positions: a bare number is a row, bars need the colon, seconds end in s.
        {{"--start", "1920"}, "full sound size=show start=1920 dir=-"},
        {{"--start", "40:"}, "full sound size=show start=1920 dir=-"},
        {{"--start=40:2:6"}, "full sound size=show start=1950 dir=-"},
        {{"--start", "10s"}, "full sound size=show start=310 dir=-"},
        // A later value replaces an earlier one.
        {{"--start", "5", "--start", "7"}, "full sound size=show start=7 dir=-"},
        // After "--" everything is the show folder, even what looks like an option.
        {{"--", "--windowed"}, "full sound size=show start=0 dir=--windowed"},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto options = parse(c.args, error);
        std::string line;
        // Joins the words with spaces so a failure message shows which command line failed.
        for (const auto& a : c.args) line += a + " ";
        // A null expectation marks a line that must be rejected; its error text is checked in the
        // next test.
        if (c.expected == nullptr) {
            EXPECT_FALSE(options) << line;
            continue;
        }
        // ASSERT rather than EXPECT, because `*options` below must not be read when parsing
        // failed.
        ASSERT_TRUE(options) << line << ": " << error;
        EXPECT_EQ(describe(*options), c.expected) << line;
    }
}

TEST(PlayerOptions, UsageErrorsAreOneLineNamingTheBadWord) {
    struct Case {
        std::vector<std::string> args;
        const char* named;  // must appear in the message
    };
    const Case cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"--windowed", "-x"}, "-x"},
        {{"--size"}, "--size needs a value"},
        {{"--start"}, "--start needs a value"},
        {{"--size", "800"}, "\"800\""},
        {{"--size", "0x600"}, "\"0x600\""},
        {{"--size", "8193x600"}, "\"8193x600\""},
        {{"--size", "800x-6"}, "\"800x-6\""},
        {{"--size", "800x600x2"}, "\"800x600x2\""},
        {{"--size", "Desktop"}, "\"Desktop\""},
        {{"--start", "40:4"}, "\"40:4\""},
        {{"--start", "-5"}, "\"-5\""},
        {{"--start", "abc"}, "\"abc\""},
        {{"--loop=yes"}, "--loop takes no value"},
        {{"a", "b"}, "more than one show folder: b"},
    };
    for (const Case& c : cases) {
        std::string error;
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        EXPECT_FALSE(parse(c.args, error)) << line;
        // Each message must contain the named text, be a single line, and begin with the program
        // name.
        EXPECT_NE(error.find(c.named), std::string::npos) << line << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        // `rfind` starting at position 0 matches only at the very start, so this is a prefix test.
        EXPECT_EQ(error.rfind("velmora: ", 0), 0u) << error;
    }
}

TEST(PlayerOptions, UsageNamesEveryOptionAndTheExitCodes) {
    const std::string usage = playerUsage();
    // The exit-code entries include the two spaces that separate each code from its meaning.
    for (const char* word : {"--windowed", "--fullscreen", "--size WxH", "--size desktop", "--no-sound", "--start POS",
                             "--loop", "--no-vsync", "--check", "--help", "--version", "SHOW_DIR", "0  success",
                             "1  failure", "2  usage"})
        EXPECT_NE(usage.find(word), std::string::npos) << word;
}

class ShowFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder "missing" is never created, so the tests below can name a place that does not
        // exist.
        for (const char* d : {"empty", "archive", "loose/data", "installed/data"}) fs::create_directories(root / d);
        // The archive file makes "archive" hold a show; "loose" and "installed" hold one through
        // their data folders.
        std::ofstream(root / "archive" / "rizoda.ra") << "x";
        // A file named data is not the folder of loose files.
        std::ofstream(root / "empty" / "data") << "x";
    }
    std::string at(const char* name) const { return (root / name).string(); }

    velmora_test::TempFolder temp{"folders"};
    // Members are initialised in declaration order, so `temp` must stay above `root`, which reads
    // its path.
    const fs::path root = temp.path();
};

TEST_F(ShowFolderTest, ArgumentThenCurrentFolderThenInstalledShow) {
    EXPECT_EQ(findShowFolder(at("archive"), at("loose"), at("installed")).found, at("archive"));
    EXPECT_EQ(findShowFolder(std::nullopt, at("loose"), at("installed")).found, at("loose"));
    // A current folder that holds the archive counts as a show too, not only one with loose files.
    EXPECT_EQ(findShowFolder(std::nullopt, at("archive"), at("installed")).found, at("archive"));
    // "empty" has only a file named data, so the search falls through to the installed folder.
    EXPECT_EQ(findShowFolder(std::nullopt, at("empty"), at("installed")).found, at("installed"));
}

TEST_F(ShowFolderTest, NothingFoundNamesThePlacesLookedAt) {
    // Neither place holds a show, so `found` stays empty and `error` must name both paths on one
    // line.
    const ShowFolderSearch none = findShowFolder(std::nullopt, at("empty"), at("missing"));
    EXPECT_FALSE(none.found);
    EXPECT_NE(none.error.find(at("empty")), std::string::npos) << none.error;
    EXPECT_NE(none.error.find(at("missing")), std::string::npos) << none.error;
    EXPECT_EQ(none.error.find('\n'), std::string::npos);

    // A folder given that holds no show is not replaced by another.
    const ShowFolderSearch given = findShowFolder(at("empty"), at("loose"), at("installed"));
    // Once a folder is given, a failure there is final even though "loose" would have held a show.
    EXPECT_FALSE(given.found);
    EXPECT_NE(given.error.find(at("empty")), std::string::npos) << given.error;
}

}  // namespace
