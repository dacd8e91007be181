#include <signal.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "ProgramFixture.h"

// Runs the velmora program as a user would and drives it from outside: with a signal
// (SDL turns SIGTERM into a request to close), and under an X server with real key events.
namespace {

using namespace std::chrono_literals;
using namespace velmora_test;

TEST(Program, TerminationRequestEndsTheShowLikeClosingTheWindow) {
    Program program({"SDL_VIDEODRIVER=offscreen"}, {"SDL_NO_SIGNAL_HANDLERS"});
    ASSERT_TRUE(waitUntil([&] { return program.catchesTerm(); })) << "never got going";
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(), 0);
    EXPECT_EQ(program.output(), "");
}

TEST_F(UnderX, FullScreenWindowPrintsTheBeatPerKeyAndEndsOnEscape) {
    Program program({"SDL_VIDEODRIVER=x11"}, {});
    const std::string id = start(program);
    ASSERT_FALSE(id.empty());

    // The window covers the whole screen once the device has made it full screen.
    const std::string screen = shell("xdotool getdisplaygeometry");
    std::smatch size;
    ASSERT_TRUE(std::regex_match(screen, size, std::regex("(\\d+) (\\d+)\n"))) << screen;
    const std::string wanted = "WIDTH=" + size[1].str() + "\nHEIGHT=" + size[2].str() + "\n";
    std::string geometry;
    EXPECT_TRUE(waitUntil([&] {
        geometry = shell("xdotool getwindowgeometry --shell " + id);
        return geometry.find("X=0\nY=0\n" + wanted) != std::string::npos;
    })) << geometry;

    shell("xdotool key --window " + id + " a");
    ASSERT_TRUE(waitUntil([&] { return countTimeLines(program.output()) == 1; }))
        << "output: " << program.output();
    shell("xdotool key --window " + id + " Escape");
    EXPECT_EQ(program.wait(), 0);
    // Escape is a key press too, and prints its line when the message pump takes it before
    // the key-state poll ends the loop; when the poll sees it first, the loop ends at once.
    const int lines = countTimeLines(program.output());
    EXPECT_GE(lines, 1) << program.output();
    EXPECT_LE(lines, 2) << program.output();
}

TEST_F(UnderX, AltF4EndsTheShowWithZero) {
    Program program({"SDL_VIDEODRIVER=x11"}, {});
    const std::string id = start(program);
    ASSERT_FALSE(id.empty());
    shell("xdotool key --window " + id + " alt+F4");
    EXPECT_EQ(program.wait(), 0);
    EXPECT_EQ(countTimeLines(program.output()), 0) << "system keys print nothing";
}

}  // namespace
