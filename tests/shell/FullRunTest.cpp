#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "ProgramFixture.h"
#include "vocab/Parts.h"
#include "vocab/ShowTiming.h"
#include "vocab/Tracks.h"

// The default show played in real time from the first frame to its end card, as a viewer
// sees it: about three minutes.
namespace {

using namespace velmora_test;

// The first row at which the generated choreography selects the end card (part 80 or more).
int endCardRow() {
    std::ifstream sync(std::string(VELMORA_BINARY_DIR) + "/showgen/choreography.sync");
    std::string line;
    bool inPartTrack = false;
    while (std::getline(sync, line)) {
        if (line.rfind("track", 0) == 0) {
            inPartTrack = std::regex_search(line, std::regex("^track " + std::to_string(trackIndex(Track::part)) + "\\b"));
            continue;
        }
        std::istringstream fields(line);
        int row = 0;
        double part = 0;
        if (inPartTrack && fields >> row >> part && partLayers(static_cast<int>(part)).draws(Layer::endCard)) return row;
    }
    return -1;
}

double lastBeat(const std::string& out) {
    static const std::regex line("time (-?[0-9]+\\.[0-9]{6})\n");
    double beat = -1;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
        beat = std::stod((*it)[1].str());
    return beat;
}

TEST_F(UnderX, DefaultShowPlaysFromTheStartToItsEndCardAndEndsOnEscape) {
    const int endRow = endCardRow();
    ASSERT_GT(endRow, 0) << "the generated choreography has no end card";
    const double endBeat = endRow / static_cast<double>(timing::rowsPerBeat);
    const auto untilEndCard = std::chrono::milliseconds(static_cast<long>(timing::beatsToSeconds(endBeat) * 1000.0));

    Program program({"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"}, {});
    const std::string id = start(program);
    ASSERT_FALSE(id.empty());

    // Music time is the clock: well before the end card the show is still playing, and a
    // little after its first row the end card is up.
    std::this_thread::sleep_for(untilEndCard / 2);
    shell("xdotool key --window " + id + " a");
    ASSERT_TRUE(waitUntil([&] { return countTimeLines(program.output()) == 1; })) << program.output();
    EXPECT_LT(lastBeat(program.output()), endBeat);

    std::this_thread::sleep_for(untilEndCard - untilEndCard / 2 + 3000ms);
    shell("xdotool key --window " + id + " a");
    ASSERT_TRUE(waitUntil([&] { return countTimeLines(program.output()) == 2; })) << program.output();
    EXPECT_GE(lastBeat(program.output()), endBeat) << "the music clock fell behind";

    shell("xdotool key --window " + id + " Escape");
    EXPECT_EQ(program.wait(), 0);
}

}  // namespace
