// The command line every tool reads: what ends up as arguments and options, and how --help,
// --version and usage errors end the run.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CommandLine.h"

namespace {

// Builds a fresh parser for each use with the option table: --password and -C take one value,
// --range takes two and --verbose none. A declared count lets values that look like options be
// taken, so "--range 1 -2" yields the values 1 and -2.
cli::CommandLine makeLine() {
    return cli::CommandLine("velmora-demo", "usage: velmora-demo [--password P] ARG...\n",
                            {{"--password", 1}, {"-C", 1}, {"--range", 2}, {"--verbose", 0}});
}

// One run of the parser. status holds the expected exit status; arguments and password are checked
// only when parsing goes on.
struct Case {
    std::vector<std::string> args;
    int status;  // -1: parsing goes on
    std::vector<std::string> arguments;
    std::string password;  // the --password value seen, "" for none
};

TEST(CommandLine, ArgumentsAndOptionsInAnyOrder) {
    const std::vector<Case> cases = {
        {{"extract", "a.rar", "name", "--password", "P"}, -1, {"extract", "a.rar", "name"}, "P"},
        {{"--password", "P", "extract", "a.rar", "name"}, -1, {"extract", "a.rar", "name"}, "P"},
        {{"extract", "--password", "P", "a.rar", "name"}, -1, {"extract", "a.rar", "name"}, "P"},
        {{"extract", "--password=P=Q", "a.rar"}, -1, {"extract", "a.rar"}, "P=Q"},
        // The last occurrence wins; values are taken as they stand.
        {{"--password", "A", "x", "--password", "-B"}, -1, {"x"}, "-B"},
        {{"--password", ""}, -1, {}, ""},
        // After "--" everything is an argument; "-" and negative numbers always are.
        {{"--", "--password", "-C"}, -1, {"--password", "-C"}, ""},
        {{"eval", "f", "-3", "-0.5", "-.5", "-"}, -1, {"eval", "f", "-3", "-0.5", "-.5", "-"}, ""},
        // Usage errors.
        {{"--bogus"}, 2, {}, ""},
        {{"x", "-q"}, 2, {}, ""},
        {{"x", "--password"}, 2, {}, ""},
        {{"--range", "1"}, 2, {}, ""},
        {{"--verbose=yes"}, 2, {}, ""},
        {{"--range=1"}, 2, {}, ""},
        {{"-C=dir"}, 2, {}, ""},
        // --help and --version end the run at once with success, wherever they stand.
        {{"x", "--help", "--bogus"}, 0, {}, ""},
        {{"-h"}, 0, {}, ""},
        {{"--bogus-later", "--version"}, 2, {}, ""},
        {{"x", "--version"}, 0, {}, ""},
    };
    // Each case gets its own parser and captured streams, so no state from one case reaches the
    // next.
    for (const Case& c : cases) {
        std::string shown;
        // Quoting each word makes an empty argument show as '' in the failure trace, as in the
        // {"--password", ""} case.
        for (const std::string& a : c.args) shown += "'" + a + "' ";
        SCOPED_TRACE(shown);
        cli::CommandLine line = makeLine();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // An empty optional means the caller goes on with the parsed line. A value is the exit
        // status the tool should end with.
        const std::optional<int> status = line.parse(c.args);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        // value_or(-1) maps "goes on" to the -1 used in the table.
        EXPECT_EQ(status.value_or(-1), c.status);
        if (c.status == -1) {
            EXPECT_EQ(line.arguments(), c.arguments);
            EXPECT_EQ(line.value("--password").value_or(""), c.password);
            // A parse that goes on prints nothing on either stream.
            EXPECT_EQ(out + err, "");
        } else if (c.status == 2) {
            EXPECT_EQ(out, "");
            // One line naming what is wrong, one pointing at --help.
            EXPECT_EQ(err.rfind("velmora-demo: ", 0), 0u) << err;
            EXPECT_NE(err.find("Try 'velmora-demo --help'"), std::string::npos) << err;
        } else {
            // --help and --version write only to standard output.
            EXPECT_EQ(err, "");
            EXPECT_FALSE(out.empty());
        }
    }
}

TEST(CommandLine, OptionsKeepTheirValuesAndOrder) {
    cli::CommandLine line = makeLine();
    // Each occurrence is kept as its own entry in command-line order, so the two --range entries
    // stay apart.
    ASSERT_FALSE(line.parse({"--range", "1", "-2", "a", "--verbose", "-C", "d", "--range", "3", "4"}));
    EXPECT_EQ(line.arguments(), std::vector<std::string>{"a"});
    ASSERT_EQ(line.options().size(), 4u);
    EXPECT_EQ(line.options()[0].name, "--range");
    EXPECT_EQ(line.options()[0].values, (std::vector<std::string>{"1", "-2"}));
    EXPECT_EQ(line.options()[1].name, "--verbose");
    EXPECT_TRUE(line.options()[1].values.empty());
    EXPECT_EQ(line.options()[2].values, std::vector<std::string>{"d"});
    EXPECT_EQ(line.options()[3].values, (std::vector<std::string>{"3", "4"}));
    EXPECT_TRUE(line.has("--verbose"));
    EXPECT_FALSE(line.has("--password"));
    // value() answers with the first value of the last occurrence: "--range 3 4" after "--range 1
    // -2" gives "3".
    EXPECT_EQ(line.value("--range"), "3");
}

TEST(CommandLine, HelpEndsWithTheExitStatusAndVersionNamesTheProgram) {
    cli::CommandLine line = makeLine();
    testing::internal::CaptureStdout();
    // The same parser is parsed twice here, first with --help and then with --version.
    ASSERT_EQ(line.parse({"--help"}), 0);
    const std::string help = testing::internal::GetCapturedStdout();
    EXPECT_EQ(help.rfind("usage: velmora-demo", 0), 0u) << help;
    EXPECT_NE(help.find("Exit status:\n  0  success\n  1  failure"), std::string::npos) << help;
    EXPECT_NE(help.find("  2  usage error"), std::string::npos) << help;

    testing::internal::CaptureStdout();
    ASSERT_EQ(line.parse({"--version"}), 0);
    // cli::version() yields a C string, so it is joined to a std::string and also checked with
    // EXPECT_STRNE.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("velmora-demo ") + cli::version() + "\n");
    EXPECT_STRNE(cli::version(), "");
}

}  // namespace
