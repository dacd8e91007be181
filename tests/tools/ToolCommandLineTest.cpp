// Every tool as a user runs it: --help and --version, exit status 0 / 1 / 2, and options
// before or after the arguments.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "ToolRun.h"

using namespace tooltest;

namespace {

// These are the built helper tools whose folders sit under tools/ in the build tree, each checked
// the same way.
const std::vector<std::string> kTools = {"velmora-rar", "velmora-sync", "velmora-tracker", "velmora-capture",
                                         "velmora-showgen"};

std::string toolPath(const std::string& name) {
    // Maps a tool name to its folder in the build: "velmora-rar" loses its 8-character "velmora-"
    // prefix, giving VELMORA_BINARY_DIR/tools/rar/velmora-rar.
    return std::string(VELMORA_BINARY_DIR) + "/tools/" + name.substr(std::string("velmora-").size()) + "/" + name;
}

TEST(ToolCommandLine, HelpAndVersionOnStandardOutput) {
    for (const std::string& tool : kTools) {
        SCOPED_TRACE(tool);
        // Wherever --help stands, it answers and nothing else happens.
        for (const std::string args : {"--help", "-h", "list x --help"}) {
            const CommandResult help = run(shellQuoted(toolPath(tool)) + " " + args);
            EXPECT_EQ(help.status, 0) << args;
            EXPECT_EQ(help.out.rfind("Usage: " + tool, 0), 0u) << help.out;
            EXPECT_NE(help.out.find("Exit status:\n  0  success\n  1  failure"), std::string::npos) << help.out;
            EXPECT_NE(help.out.find("  2  usage error"), std::string::npos) << help.out;
            EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
            EXPECT_EQ(help.err, "");
        }
        // An unknown option before it is still an error.
        EXPECT_EQ(run(shellQuoted(toolPath(tool)) + " --bogus --help").status, 2);
        const CommandResult version = run(shellQuoted(toolPath(tool)) + " --version");
        EXPECT_EQ(version.status, 0);
        // VELMORA_VERSION must expand to a string literal, since it is joined to " " and "\n" at
        // compile time.
        EXPECT_EQ(version.out, tool + " " VELMORA_VERSION "\n");
        EXPECT_EQ(version.err, "");
    }
}

struct Case {
    std::string tool;
    // The words are not quoted, so the shell splits them; an empty string passes no arguments at
    // all.
    std::string args;  // shell words, run in a folder holding the fixture files
    int status;
    std::string out;  // expected in standard output ("" for no check)
    std::string err;  // expected in standard error ("" for no check)
};

class ToolRuns : public ::testing::Test {
protected:
    // Fixture files shared by the cases. in/f.txt is the member the rar cases archive with -C in,
    // and show.sync is the text source that the velmora-sync build case turns into show.bin.
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        std::filesystem::create_directory(dir_.file("in"));
        std::ofstream(dir_.file("in/f.txt")) << "member text";
        std::ofstream(dir_.file("show.sync")) << "rows 100\ntrack 0\n  0 1\n  50 2\n";
    }
    // Cases run in table order in one folder, so later cases can use files that earlier ones
    // wrote, such as a.rar, b.rar, show.bin and icon.png. Output checks look for a substring.
    // Every status-2 case must also leave standard output empty and point at --help on standard
    // error.
    void check(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.tool + " " + c.args);
            // The tool runs with the test's folder as its working directory, which is where the
            // fixture files live.
            const CommandResult r = run(shellQuoted(toolPath(c.tool)) + " " + c.args, dir_.path().string());
            EXPECT_EQ(r.status, c.status) << r.out << r.err;
            if (!c.out.empty()) {
                EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
            }
            if (!c.err.empty()) {
                EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
            }
            if (c.status == 2) {
                EXPECT_EQ(r.out, "");
                EXPECT_NE(r.err.find("Try '" + c.tool + " --help'"), std::string::npos) << r.err;
            }
        }
    }
    TempFolder dir_{"tools"};
};

TEST_F(ToolRuns, RarOptionsBeforeOrAfterTheArguments) {
    check({
        // Options after the arguments, before them and between them make the same archive.
        {"velmora-rar", "create a.rar f.txt -C in --encrypt 2.0 --password P", 0, "", "wrote a.rar (1 members"},
        {"velmora-rar", "--password P --encrypt=1.5 -C in create b.rar f.txt", 0, "", ""},
        {"velmora-rar", "extract a.rar f.txt --password P", 0, "member text", ""},
        {"velmora-rar", "--password P extract a.rar F.TXT", 0, "member text", ""},
        {"velmora-rar", "extract --password=P b.rar f.txt", 0, "member text", ""},
        {"velmora-rar", "test b.rar --password P", 0, "1 passed, 0 failed", ""},
        {"velmora-rar", "list a.rar --password P", 0, "encrypted", ""},
        {"velmora-rar", "-- extract a.rar f.txt", 1, "", "cannot extract f.txt"},
        // Failures.
        {"velmora-rar", "extract a.rar f.txt --password wrong", 1, "", "cannot extract f.txt"},
        {"velmora-rar", "extract a.rar missing.txt --password P", 1, "", "cannot extract missing.txt"},
        {"velmora-rar", "test a.rar --password wrong", 1, "0 passed, 1 failed", ""},
        {"velmora-rar", "list missing.rar", 1, "", "velmora-rar: "},
        // Usage errors name what is wrong.
        {"velmora-rar", "", 2, "", "no command given"},
        {"velmora-rar", "extract a.rar", 2, "", "wrong number of arguments for extract"},
        {"velmora-rar", "list a.rar --pasword P", 2, "", "unknown option '--pasword'"},
        {"velmora-rar", "extract a.rar f.txt --password", 2, "", "'--password' needs a value"},
        {"velmora-rar", "list a.rar -C in", 2, "", "options of create"},
        {"velmora-rar", "create c.rar f.txt -C in --encrypt 3.0", 2, "", "unknown cipher"},
        {"velmora-rar", "unpack a.rar", 2, "", "unknown command 'unpack'"},
    });
}

// build must come first: the eval, dump and later cases read the show.bin it writes. The eval case
// expects output starting with row 60, which lies past the key at row 50 in show.sync. The
// missing/icon.png case fails because no such folder exists in the test folder.
TEST_F(ToolRuns, SyncTrackerCaptureAndShowgen) {
    check({
        {"velmora-sync", "build show.sync show.bin", 0, "", ""},
        {"velmora-sync", "eval show.bin 60 10", 0, "60\t2\t1", ""},
        {"velmora-sync", "dump missing.bin", 1, "", "velmora-sync: "},
        {"velmora-sync", "eval show.bin 1x", 1, "", "bad row '1x'"},
        {"velmora-sync", "dump", 2, "", "wrong number of arguments for dump"},
        {"velmora-sync", "dump show.bin -x", 2, "", "unknown option '-x'"},
        {"velmora-sync", "bake show.bin", 2, "", "unknown command 'bake'"},
        // No show runs in this test's private window folder.
        {"velmora-tracker", "reload", 1, "", "no show window found"},
        {"velmora-tracker", "jump", 2, "", "not a command: jump"},
        {"velmora-tracker", "live", 2, "", "live wants TEXT"},
        {"velmora-tracker", "pause --now", 2, "", "unknown option '--now'"},
        {"velmora-capture", "--rows 0", 2, "", "--out DIR is missing"},
        {"velmora-capture", "--out frames", 2, "", "give either --rows or --range"},
        {"velmora-capture", "--range 10 5 --fps 30 --out frames", 2, "", "--range wants two rows"},
        {"velmora-capture", "--range 0 10 --out frames", 2, "", "--range needs --fps"},
        {"velmora-capture", "a b --rows 0 --out frames", 2, "", "more than one show folder"},
        {"velmora-capture", "nowhere --rows 0 --out frames", 1, "", "no show in nowhere"},
        {"velmora-capture", "--rows 0 --out frames nowhere", 1, "", "no show in nowhere"},
        {"velmora-showgen", "icon.png --icon 48", 0, "", ""},
        {"velmora-showgen", "--icon 48 missing/icon.png", 1, "", "cannot write missing/icon.png"},
        {"velmora-showgen", "--icon 9 icon.png", 2, "", "--icon wants a size"},
        {"velmora-showgen", "out", 2, "", "--fonts and --choreography are needed"},
    });
    // The icon is a 48 x 48 PNG.
    const std::string png = readAll(dir_.file("icon.png"));
    // 24 bytes reach the end of the IHDR height field: an 8-byte signature, the chunk length and
    // type, then a 4-byte width and a 4-byte height.
    ASSERT_GE(png.size(), 24u);
    // Bytes 1 to 3 of the PNG signature spell "PNG".
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // Width and height are 4-byte big-endian values starting at offset 16; 0x30 is 48, matching
    // --icon 48.
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\0\x30\0\0\0\x30", 8));
}

}  // namespace
