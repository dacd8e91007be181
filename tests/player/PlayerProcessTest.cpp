#include <signal.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "ProgramFixture.h"
#include "support/TempFolder.h"
#include "shell/PlayerOptions.h"

// The velmora program run as a user runs it: its command line, where it finds the show,
// playing without sound, the check, and (under an X server) the window and the keys.
namespace {

using namespace std::chrono_literals;
using namespace velmora_test;
namespace fs = std::filesystem;

const std::string kShow = std::string(VELMORA_BINARY_DIR) + "/show";

bool showGenerated() { return fs::exists(kShow + "/rizoda.ra"); }

int lineCount(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

std::vector<double> timeValues(const std::string& out) {
    static const std::regex line("time (-?[0-9]+\\.[0-9]{6})\n");
    std::vector<double> values;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
        values.push_back(std::stod((*it)[1].str()));
    return values;
}

// A private folder for the program's windows, so other shows of the same user never meet it.
class PlayerProgram : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(runtime / "elsewhere"); }
    std::string runtimeVar() const { return "XDG_RUNTIME_DIR=" + runtime.string(); }
    std::string elsewhere() const { return (runtime / "elsewhere").string(); }

    TempFolder temp{"player"};  // mode 0700, as a window folder must be
    const fs::path runtime = temp.path();
};

TEST_F(PlayerProgram, HelpVersionAndUsageErrorsNeverStartTheShow) {
    struct Case {
        std::vector<std::string> args;
        int exit;
        const char* out;  // standard output starts with this
        const char* err;  // standard error holds this, on one line
    };
    const Case cases[] = {
        {{"--help"}, 0, "Usage: velmora [OPTIONS] [SHOW_DIR]\n", ""},
        {{"--windowed", "-h"}, 0, "Usage: velmora", ""},
        {{"--version"}, 0, "velmora " VELMORA_VERSION "\n", ""},
        {{"--bogus"}, 2, "", "--bogus"},
        {{"show", "--size", "800"}, 2, "", "--size"},
        {{"--start", "1:9"}, 2, "", "1:9"},
        {{"--start"}, 2, "", "--start needs a value"},
    };
    for (const Case& c : cases) {
        Program program(c.args, {runtimeVar(), "SDL_VIDEODRIVER=offscreen"}, {}, elsewhere());
        const std::string what = c.args.front();
        EXPECT_EQ(program.wait(), c.exit) << what;
        EXPECT_EQ(program.output().rfind(c.out, 0), 0u) << what << ": " << program.output();
        if (*c.err == '\0') {
            EXPECT_EQ(program.errors(), "") << what;
        } else {
            EXPECT_NE(program.errors().find(c.err), std::string::npos) << what << ": " << program.errors();
            EXPECT_EQ(lineCount(program.errors()), 1) << program.errors();
        }
    }
}

TEST_F(PlayerProgram, WithoutAShowItNamesThePlacesLookedAtAndExitsOne) {
    if (holdsShow(VELMORA_INSTALLED_SHOW_DIR)) GTEST_SKIP() << "a show is installed on this machine";
    Program program({}, {runtimeVar(), "SDL_VIDEODRIVER=offscreen"}, {}, elsewhere());
    EXPECT_EQ(program.wait(), 1);
    const std::string& err = program.errors();
    EXPECT_NE(err.find(elsewhere()), std::string::npos) << err;
    EXPECT_NE(err.find(VELMORA_INSTALLED_SHOW_DIR), std::string::npos) << err;
    EXPECT_EQ(lineCount(err), 1) << err;
    EXPECT_EQ(program.output(), "");
}

TEST_F(PlayerProgram, NoSoundPlaysTheShowFolderGivenWhereNoSoundOutputOpens) {
    if (!showGenerated()) GTEST_SKIP() << "the default show has not been generated";
    // Started elsewhere: the show folder of the argument becomes its current folder, or it
    // would end with "Failed to load load.png".
    Program program({kShow, "--no-sound"},
                    {runtimeVar(), "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=no-such-driver"},
                    {"SDL_NO_SIGNAL_HANDLERS"}, elsewhere());
    ASSERT_TRUE(waitUntil([&] { return program.catchesTerm(); })) << program.errors();
    std::this_thread::sleep_for(1s);  // start-up done and frames playing
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(), 0) << program.errors();
    EXPECT_EQ(program.errors(), "");
}

TEST_F(PlayerProgram, AFailingSoundOutputEndsWithCouldNotInitBassAndTellsOfNoSound) {
    if (!showGenerated()) GTEST_SKIP() << "the default show has not been generated";
    Program program({}, {runtimeVar(), "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=no-such-driver"}, {}, kShow);
    EXPECT_EQ(program.wait(), 1);
    const std::string& err = program.errors();
    const auto bass = err.find("could not init bass\n");
    ASSERT_NE(bass, std::string::npos) << err;
    const std::string after = err.substr(bass + 20);
    EXPECT_EQ(lineCount(after), 1) << err;
    EXPECT_NE(after.find("--no-sound"), std::string::npos) << err;
}

TEST_F(PlayerProgram, CheckReportsWhatTheShowNeeds) {
    if (!showGenerated()) GTEST_SKIP() << "the default show has not been generated";
    {
        Program program({"--check"}, {runtimeVar(), "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"}, {}, kShow);
        EXPECT_EQ(program.wait(), 0) << program.output() << program.errors();
        const std::string& out = program.output();
        for (const std::string& line : std::vector<std::string>{"OpenGL renderer: ", "OpenGL version: ", "sound output: dummy\n", "show folder: " + fs::canonical(kShow).string() + "\n",
              "archive: rizoda.ra opens with the password setting: ", "every CRC right\n",
              "sync file: data/OYHYHRBWDELMQZCGV_KFW_CSLI: 21 tracks, ", "the show can play\n"})
            EXPECT_NE(out.find(line), std::string::npos) << line << " in\n" << out;
    }
    {
        // A wrong password, and no sound output: both reported, and the show cannot play.
        Program program({"--check", kShow},
                        {runtimeVar(), "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=no-such-driver",
                         "VELMORA_ARCHIVE_PASSWORD=Zq-not-this-9"},
                        {}, elsewhere());
        EXPECT_EQ(program.wait(), 1) << program.output();
        const std::string& out = program.output();
        EXPECT_NE(out.find("sound output: none (could not init bass"), std::string::npos) << out;
        EXPECT_NE(out.find("fail with the password setting"), std::string::npos) << out;
        EXPECT_NE(out.find("the show cannot play\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("Zq-not-this-9"), std::string::npos) << "the password is never printed";
    }
}

TEST_F(PlayerProgram, CheckExplainsARefusedSyncFile) {
    if (!showGenerated()) GTEST_SKIP() << "the default show has not been generated";
    // A copy of the show whose sync file is cut short.
    const fs::path copy = runtime / "show";
    fs::create_directories(copy / "data");
    fs::copy_file(kShow + "/rizoda.ra", copy / "rizoda.ra");
    std::ofstream(copy / "data" / "OYHYHRBWDELMQZCGV_KFW_CSLI") << "short";
    Program program({"--check", "--no-sound", copy.string()}, {runtimeVar(), "SDL_VIDEODRIVER=offscreen"}, {},
                    elsewhere());
    EXPECT_EQ(program.wait(), 1) << program.output();
    EXPECT_NE(program.output().find("sync file: data/OYHYHRBWDELMQZCGV_KFW_CSLI refused: "), std::string::npos)
        << program.output();
}

// --- under X -------------------------------------------------------------------------------

class PlayerUnderX : public UnderX {
protected:
    void SetUp() override {
        UnderX::SetUp();
        if (IsSkipped()) return;
        if (!showGenerated()) GTEST_SKIP() << "the default show has not been generated";
    }
    std::vector<std::string> env() const {
        return {"XDG_RUNTIME_DIR=" + runtime.string(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"};
    }
    static std::string geometry(const std::string& id) { return shell("xdotool getwindowgeometry --shell " + id); }

    // Presses keys (xdotool names) that each print one time line, in order.
    void press(const std::string& id, const std::string& keys) {
        shell("xdotool key --window " + id + " " + keys);
        pressed += static_cast<std::size_t>(std::count(keys.begin(), keys.end(), ' ')) + 1;
    }
    // Presses a key that does nothing but print its time line, and returns that time: the
    // beat of the frame in whose message pump the key arrived.
    double timeNow(Program& program, const std::string& id) {
        press(id, "a");
        EXPECT_TRUE(waitUntil([&] { return timeValues(program.output()).size() >= pressed; }));
        const auto values = timeValues(program.output());
        return values.size() < pressed ? -1.0 : values[pressed - 1];
    }
    // The time once the keys pressed before have taken effect. A key handled in the same
    // pump as an earlier key prints the beat of a frame drawn before that key acted; the
    // second of two presses comes a pump later than the first, so after the earlier keys.
    double settledTime(Program& program, const std::string& id) {
        timeNow(program, id);
        return timeNow(program, id);
    }

    TempFolder temp{"player"};
    const fs::path runtime = temp.path();
    std::size_t pressed = 0;  // keys pressed that print a line
};

TEST_F(PlayerUnderX, WindowedIsAResizableWindowOf800x600ThatKeeps4To3) {
    Program program({"--windowed"}, env(), {}, kShow);
    const std::string id = start(program);
    ASSERT_FALSE(id.empty());
    std::string g;
    EXPECT_TRUE(waitUntil([&] {
        g = geometry(id);
        return g.find("WIDTH=800\nHEIGHT=600\n") != std::string::npos;
    })) << g;

    shell("xdotool windowmove " + id + " 0 0 windowsize " + id + " 1000 600");
    ASSERT_TRUE(waitUntil([&] {
        g = geometry(id);
        return g.find("X=0\nY=0\nWIDTH=1000\nHEIGHT=600\n") != std::string::npos;
    })) << g;
    std::smatch at;
    ASSERT_TRUE(std::regex_search(g, at, std::regex("X=(\\d+)\nY=(\\d+)\n"))) << g;
    // A row across the middle of the window: the 800 x 600 picture in the middle, black bars
    // of 100 pixels on either side.
    const std::string grab = (runtime / "row.rgb").string();
    bool barsSeen = false;
    std::string why;
    waitUntil([&] {
        std::this_thread::sleep_for(200ms);  // a few frames at the new size
        shell("ffmpeg -loglevel error -y -f x11grab -video_size 1000x1 -i " + std::string(std::getenv("DISPLAY")) +
              "+" + at[1].str() + "," + std::to_string(std::stoi(at[2].str()) + 300) +
              " -frames:v 1 -f rawvideo -pix_fmt rgb24 " + grab);
        std::ifstream in(grab, std::ios::binary);
        const std::string row((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (row.size() != 3000) return why = "no grab", false;
        const auto sum = [&](int x) {
            return int((unsigned char)row[3 * x]) + (unsigned char)row[3 * x + 1] + (unsigned char)row[3 * x + 2];
        };
        int barLight = 0, pictureLight = 0;
        for (int x = 0; x < 95; ++x) barLight += sum(x) + sum(999 - x);
        for (int x = 105; x < 895; ++x) pictureLight += sum(x) > 0;
        why = "bars " + std::to_string(barLight) + ", lit picture pixels " + std::to_string(pictureLight);
        return barsSeen = barLight == 0 && pictureLight > 700;
    }, 10000ms);
    EXPECT_TRUE(barsSeen) << why;
    shell("xdotool key --window " + id + " Escape");
    EXPECT_EQ(program.wait(), 0);
}

TEST_F(PlayerUnderX, SpacePausesRightJumpsABarHomeGoesToTheStart) {
    Program program({"--windowed", "--start", "8:"}, env(), {}, kShow);
    const std::string id = start(program);
    ASSERT_FALSE(id.empty());
    // --start 8: is beat 32.
    const double started = settledTime(program, id);
    EXPECT_GE(started, 31.999) << program.output();
    EXPECT_LT(started, 40.0) << program.output();

    press(id, "space");
    const double paused = settledTime(program, id);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(timeNow(program, id), paused) << "time stands still while paused\n" << program.output();

    press(id, "Right");
    EXPECT_NEAR(settledTime(program, id), paused + 4.0, 0.001) << "one bar is four beats\n" << program.output();
    press(id, "Left Left");
    EXPECT_NEAR(settledTime(program, id), paused - 4.0, 0.001) << program.output();
    press(id, "Home");
    EXPECT_EQ(settledTime(program, id), 0.0) << program.output();

    press(id, "space");
    std::this_thread::sleep_for(300ms);
    EXPECT_GT(settledTime(program, id), 0.5) << "playing again";

    // Every key press printed its line: 2 a, space, 3 a, Right, 2 a, Left, Left, 2 a, Home,
    // 2 a, space, 2 a.
    EXPECT_EQ(timeValues(program.output()).size(), 19u) << program.output();
    shell("xdotool key --window " + id + " Escape");
    EXPECT_EQ(program.wait(), 0);
}

TEST_F(PlayerUnderX, F11AndAltEnterToggleFullScreen) {
    // Full screen by default; out of it, the window has the 800 x 600 it was made with.
    Program program({}, env(), {}, kShow);
    const std::string id = start(program);
    ASSERT_FALSE(id.empty());
    const std::string screen = shell("xdotool getdisplaygeometry");
    std::smatch size;
    ASSERT_TRUE(std::regex_match(screen, size, std::regex("(\\d+) (\\d+)\n"))) << screen;
    const std::string full = "WIDTH=" + size[1].str() + "\nHEIGHT=" + size[2].str() + "\n";
    const std::string windowed = "WIDTH=800\nHEIGHT=600\n";
    std::string g;
    const auto becomes = [&](const std::string& wanted) {
        return waitUntil([&] { return (g = geometry(id)).find(wanted) != std::string::npos; });
    };
    ASSERT_TRUE(becomes(full)) << g;
    for (const char* key : {"F11", "alt+Return", "F11"}) {
        const bool toWindowed = g.find(full) != std::string::npos;
        shell("xdotool key --window " + id + " " + key);
        EXPECT_TRUE(becomes(toWindowed ? windowed : full)) << key << "\n" << g;
    }
    shell("xdotool key --window " + id + " Escape");
    EXPECT_EQ(program.wait(), 0);
}

}  // namespace
