// `cmake --install` into a temporary DESTDIR: what lands where, and the installed programs
// started from another folder as a user starts them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "ToolRun.h"

using namespace tooltest;
namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kPrograms = {"velmora", "velmora-rar", "velmora-sync", "velmora-tracker",
                                            "velmora-capture"};

class Installed : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        const CommandResult install = run("DESTDIR=" + shellQuoted(destdir()) + " " + shellQuoted(VELMORA_CMAKE_COMMAND) +
                                " --install " + shellQuoted(VELMORA_BINARY_DIR));
        ASSERT_EQ(install.status, 0) << install.out << install.err;
        fs::create_directory(elsewhere());
    }
    std::string destdir() const { return dir_.file("root"); }
    // An installed path: the configured absolute folder under DESTDIR.
    std::string at(const std::string& fullDir, const std::string& rest = "") const {
        return destdir() + fullDir + (rest.empty() ? "" : "/" + rest);
    }
    std::string program(const std::string& name) const { return at(VELMORA_INSTALL_BINDIR, name); }
    // A folder without any show, where the installed programs are started.
    std::string elsewhere() const { return dir_.file("home"); }

    // velmora itself may not answer --version yet; then its page and its run are the one
    // thing this suite does without.
    bool playerHasOptions() const {
        const CommandResult version = run(shellQuoted(program("velmora")) + " --version", elsewhere(), 20);
        return version.status == 0 && version.out.rfind("velmora ", 0) == 0;
    }

    TempFolder dir_{"tools"};
};

TEST_F(Installed, EveryProgramWithAManPageThatRenders) {
    const bool player = playerHasOptions();
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(at(VELMORA_INSTALL_BINDIR))) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = kPrograms;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);

    for (const std::string& name : kPrograms) {
        SCOPED_TRACE(name);
        EXPECT_EQ(::access(program(name).c_str(), X_OK), 0);
        const std::string page = at(VELMORA_INSTALL_MANDIR, "man1/" + name + ".1");
        if (name == "velmora" && !player) {
            EXPECT_FALSE(fs::exists(page));
            continue;
        }
        ASSERT_TRUE(fs::exists(page)) << page;
        const CommandResult man = run("MANWIDTH=80 man --warnings -P cat -l " + shellQuoted(page));
        EXPECT_EQ(man.status, 0) << man.err;
        EXPECT_EQ(man.err, "");
        // The name line is justified: the spaces around the dash may be widened.
        EXPECT_TRUE(std::regex_search(man.out, std::regex("NAME\n +" + name + " +- +\\w"))) << man.out;
        EXPECT_NE(man.out.find("SYNOPSIS\n       " + name), std::string::npos) << man.out;
        EXPECT_NE(man.out.find("Exit status:"), std::string::npos) << man.out;
    }
    if (!player) GTEST_SKIP() << "velmora does not answer --version yet: its man page was not checked";
}

TEST_F(Installed, TheShowTheBuildMade) {
    const std::string show = at(VELMORA_INSTALL_DATADIR, "velmora/show");
    const std::string built = std::string(VELMORA_BINARY_DIR) + "/show";
    for (const std::string file : {"rizoda.ra", "data/OYHYHRBWDELMQZCGV_KFW_CSLI"}) {
        SCOPED_TRACE(file);
        const std::string installed = readAll(show + "/" + file);
        EXPECT_GT(installed.size(), 0u);
        EXPECT_TRUE(installed == readAll(built + "/" + file));
    }
    // Nothing but the show: no build stamps.
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(show)) names.push_back(fs::relative(e.path(), show));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"data", "data/OYHYHRBWDELMQZCGV_KFW_CSLI", "rizoda.ra"}));
}

TEST_F(Installed, DesktopEntryAndIcon) {
    const std::string entry = at(VELMORA_INSTALL_DATADIR, "applications/velmora.desktop");
    const CommandResult valid = run("desktop-file-validate " + shellQuoted(entry));
    EXPECT_EQ(valid.status, 0);
    EXPECT_EQ(valid.out + valid.err, "");
    const std::string text = readAll(entry);
    EXPECT_NE(text.find("\nExec=velmora\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nIcon=velmora\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nCategories=AudioVideo;"), std::string::npos) << text;
    for (const int size : {48, 256}) {
        SCOPED_TRACE(size);
        const std::string side = std::to_string(size) + "x" + std::to_string(size);
        const std::string png = readAll(at(VELMORA_INSTALL_DATADIR, "icons/hicolor/" + side + "/apps/velmora.png"));
        ASSERT_GE(png.size(), 26u);
        EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
        // IHDR: width and height, then 8 bits of RGBA (colour type 6).
        const std::string be = std::string("\0\0", 2) + char(size >> 8) + char(size & 0xFF);
        EXPECT_EQ(png.substr(16, 8), be + be);
        EXPECT_EQ(png.substr(24, 2), "\x08\x06");
    }
}

TEST_F(Installed, CaptureFromAnotherFolderRendersTheInstalledShow) {
    // Started where there is no show, it takes the installed one ...
    const CommandResult installed = run(shellQuoted(program("velmora-capture")) + " --rows 500 --out frames", elsewhere());
    ASSERT_EQ(installed.status, 0) << installed.err;
    // ... and draws the same frame as the build's show given as the folder argument.
    const CommandResult built = run(shellQuoted(VELMORA_BINARY_DIR "/tools/capture/velmora-capture") + " --out frames " +
                              shellQuoted(VELMORA_BINARY_DIR "/show") + " --rows 500",
                          dir_.path().string());
    ASSERT_EQ(built.status, 0) << built.err;
    const std::string frame = readAll(elsewhere() + "/frames/row-500.png");
    EXPECT_GT(frame.size(), 10000u);
    EXPECT_TRUE(frame == readAll(dir_.file("frames/row-500.png")));

    // A show in the current folder comes before the installed one: this one lacks its pictures.
    fs::create_directories(elsewhere() + "/data");
    const CommandResult local = run(shellQuoted(program("velmora-capture")) + " --rows 0 --out frames2", elsewhere());
    EXPECT_EQ(local.status, 1);
    EXPECT_NE(local.err.find("Failed to load"), std::string::npos) << local.err;
}

TEST_F(Installed, PlayerStartedLikeTheDesktopEntryPlaysTheInstalledShow) {
    if (!playerHasOptions()) GTEST_SKIP() << "velmora does not answer --version yet";
    // The entry's command, found on the PATH, in a folder without a show; SIGTERM after a few
    // seconds closes the window, which ends the show normally.
    const std::string text = readAll(at(VELMORA_INSTALL_DATADIR, "applications/velmora.desktop"));
    const std::size_t exec = text.find("\nExec=");
    ASSERT_NE(exec, std::string::npos);
    const std::string command = text.substr(exec + 6, text.find('\n', exec + 1) - exec - 6);
    // SDL's own signal handlers turn the SIGTERM into a close, as they do for a desktop session.
    const CommandResult played = run("PATH=" + shellQuoted(at(VELMORA_INSTALL_BINDIR)) +
                               ":$PATH timeout --preserve-status -s TERM 6 env -u SDL_NO_SIGNAL_HANDLERS " +
                               command,
                           elsewhere(), 30);
    EXPECT_EQ(played.status, 0) << played.err;
    EXPECT_EQ(played.err.find("Failed to load"), std::string::npos) << played.err;
}

}  // namespace
