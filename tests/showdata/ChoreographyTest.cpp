// The choreography text and the sync file made from it.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>

#include "Choreography.h"
#include "ShowFiles.h"
#include "support/TempFolder.h"
#include "vocab/ShowTiming.h"

using namespace showfiles;

namespace {

std::string failureOf(const std::string& text) {
    try {
        parseChoreography(text);
    } catch (const std::string& message) {
        return message;
    }
    return "";
}

}  // namespace

TEST(ChoreographyText, BadLinesAreReportedWithTheirLineNumber) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"rows 10\nkey part 1:2:3:4 5\n", "line 2: bad row"},
        {"rows 10\n\n# fine\nkey nosuch 0 1\n", "line 4: not a number: \"nosuch\""},
        {"rows 10\nkey 21 0 1\n", "line 2: no track 21"},
        {"rows 10\nkey part 0 x1\n", "line 2: not a number: \"x1\""},
        {"rows 10\nkey part 0\n", "line 2: expected"},
        {"rows 10\nevery part 0 4 0 1 2\n", "line 2: step must be at least one row"},
        {"rows 1\nkey part 1 1\n", "past the last row"},
        {"key part 0 1\n", "no \"rows\" line"},
        {"rows 1\nkey part 0 -2147483648\n", "not a number"},
    };
    for (const Case& c : cases) EXPECT_NE(failureOf(c.text).find(c.expected), std::string::npos) << c.text << " gave: " << failureOf(c.text);
}

TEST(ChoreographyText, KeysRampsAndRepeatsReachTheShowThroughTheSyncTool) {
    const Choreography c = parseChoreography(
        "rows 2                     # 96 rows\n"
        "key part 0 3\n"
        "key part 0:2 7\n"
        "key camx 0:1 10 ramp\n"
        "key camx 0:2 34\n"
        "every flash 1 2 0:1 5 -4\n"
        "every formation 0 1 0:0:6 2..4\n");
    std::vector<int> flashRows;
    for (const auto& [row, key] : c.tracks[15]) flashRows.push_back(row);
    EXPECT_EQ(flashRows, (std::vector<int>{48, 60, 72, 84}));

    const velmora_test::TempFolder folder("choreo");
    const std::string text = folder.file("choreo.txt"), sync = folder.file("choreo.sync");
    {
        std::ofstream f(text, std::ios::binary);
        f << syncText(c);
    }
    run(shellQuoted(syncTool) + " build " + shellQuoted(text) + " " + shellQuoted(sync));
    const SyncTable t = evalSync(sync);
    ASSERT_EQ(t.tracks, 21);
    ASSERT_EQ(t.rows, 96);
    EXPECT_EQ(t.values[0][23], 3.0f);
    EXPECT_EQ(t.values[0][24], 7.0f);
    EXPECT_EQ(t.values[6][12], 10.0f);
    EXPECT_EQ(t.values[6][18], 22.0f);  // half-way up the ramp from 10 to 34
    EXPECT_EQ(t.values[6][24], 34.0f);
    EXPECT_EQ(t.values[6][30], 34.0f);
    EXPECT_EQ(t.values[15][65], -4.0f);
    EXPECT_TRUE(t.active[15][90]);
    // 2..4 counts 2, 3, 4 and starts again.
    EXPECT_EQ(t.values[1][0], 2.0f);
    EXPECT_EQ(t.values[1][6], 3.0f);
    EXPECT_EQ(t.values[1][12], 4.0f);
    EXPECT_EQ(t.values[1][18], 2.0f);
}

TEST(ShowChoreography, ReachesEveryPartNumberOfTheShow) {
    const SyncTable s = evalSync(showDir + "/data/" + syncName);
    ASSERT_EQ(s.tracks, 21);
    std::set<int> parts;
    for (int r = 0; r < s.rows; ++r) parts.insert(static_cast<int>(s.values[0][r]));
    for (int p = 0; p <= 80; ++p) EXPECT_TRUE(parts.count(p)) << "part " << p << " is never shown";
    // The end card stays from its first row to the file's last row, which every later row
    // reads, and that lasts well beyond the music: ten minutes or more.
    ASSERT_EQ(static_cast<int>(s.values[0][s.rows - 1]), 80) << "the last row holds the end card";
    int first80 = s.rows - 1;
    for (int r = s.rows - 1; r >= 0 && static_cast<int>(s.values[0][r]) >= 80; --r) first80 = r;
    EXPECT_LT(first80, 120 * 48);
    EXPECT_GT(s.rows, 10 * 60 * static_cast<int>(timing::rowsPerSecond));
}

TEST(ShowChoreography, KeepsTheSwarmAndCameraInRange) {
    const SyncTable s = evalSync(showDir + "/data/" + syncName);
    for (int r = 0; r < s.rows; ++r) {
        const int part = static_cast<int>(s.values[0][r]);
        ASSERT_TRUE(s.values[1][r] >= 0 && s.values[1][r] <= 9) << "formation at row " << r;
        EXPECT_LE(s.values[14][r], 40.0f) << "rods at row " << r;
        if (part >= 4 && part <= 6) continue;  // the camera is not used by the speech scenes
        // Only the horizontal distance matters: the view is undefined when it is zero.
        float tx = s.values[9][r], tz = s.values[11][r];
        if (s.active[13][r]) {
            tx += s.values[6][r];
            tz += s.values[8][r];
        }
        // A camera on its target, or straight above or below it, has no view direction.
        const float dx = tx - s.values[6][r], dz = tz - s.values[8][r];
        ASSERT_GT(std::hypot(dx, dz), 1.0f) << "camera looks straight up or down at row " << r;
    }
}
