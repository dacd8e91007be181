#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "shell/Show.h"
#include "vocab/ShowTiming.h"
#include "support/TempFolder.h"

// --loop: once the music has ended and the end card has been on screen for ten seconds, the
// show starts again from the beginning. Played silently, off-screen, from past the end of the
// music so the wait is the ten seconds alone.
namespace {

namespace fs = std::filesystem;

TEST(ShowLoop, StartsAgainTenSecondsAfterTheMusicEndedUnderTheEndCard) {
    const fs::path old = fs::current_path();
    const fs::path folder = fs::path(VELMORA_BINARY_DIR) / "show";
    if (!fs::exists(folder / "rizoda.ra")) GTEST_SKIP() << "the default show has not been generated";
    fs::current_path(folder);
    MusicPlayer::streamEnded = false;
    // A window folder of its own: no tracker or show of the same user meets this one.
    const velmora_test::TempFolder runtime("loop");
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);

    ShowSettings settings;
    settings.sound = false;
    settings.vsync = false;
    settings.loop = true;
    settings.startRow = 120 * timing::rowsPerBar;  // after the music (115 bars), the end card on

    float highest = 0.0f, first = -1.0f, restartedAt = -1.0f;
    int partAfter = -1;
    ShowObserver observer;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    observer.afterFrame = [&](Show& show) {
        if (first < 0.0f) first = show.row;
        if (show.row + 100.0f < highest && restartedAt < 0.0f) {
            restartedAt = show.row;
            partAfter = show.part;
        }
        highest = std::max(highest, show.row);
        // A frame after the restart has been seen, or time is up: end the run with a close.
        if (restartedAt >= 0.0f || std::chrono::steady_clock::now() > limit) PostQuitMessage(0);
    };
    EXPECT_EQ(runShow(observer, settings), 0);
    fs::current_path(old);

    EXPECT_NEAR(first, settings.startRow, 31.0f);
    ASSERT_GE(restartedAt, 0.0f) << "never started again; last row " << highest;
    // Ten seconds are 310 rows; a frame or two of slack.
    EXPECT_GE(highest - first, 310.0f);
    EXPECT_LT(highest - first, 310.0f + 62.0f);
    EXPECT_LT(restartedAt, 62.0f) << "from the beginning";
    EXPECT_LT(partAfter, 80) << "the end card is gone after the restart";
}

}  // namespace
