/*
 * Tests Position, which reads rows, bar:beat:row and seconds into a row, along with its refusal
 * messages, formatting, the seconds-to-row formula and the track name table. From the cases, a
 * beat is 12 rows and a bar is 48, so "40:" is 40 × 48 = 1920, "40:2:6" is 1920 + 24 + 6 = 1950,
 * and "60s" is 60 × 155/60 × 12 = 1860.
 */
#include <gtest/gtest.h>

#include "vocab/Position.h"
#include "vocab/ShowTiming.h"
#include "vocab/Tracks.h"

namespace {

struct Good {
    const char* text;
    double row;
};

TEST(PositionParse, AcceptsRowsBarsAndSeconds) {
    const Good cases[] = {
        {"0", 0.0},          {"1920", 1920.0},    {"1920.5", 1920.5}, {"40:", 1920.0},
        {"40:0", 1920.0},    {"40:2", 1944.0},    {"40:2:6", 1950.0}, {"0:3:11", 47.0},
        {"0s", 0.0},         {"60s", 1860.0},     {"74.3s", 74.3 * 155.0 / 60.0 * 12.0},
        {"007", 7.0},
    };
    for (const Good& c : cases) {
        std::string error;
        const auto p = Position::parse(c.text, &error);
        ASSERT_TRUE(p.has_value()) << c.text << ": " << error;
        EXPECT_DOUBLE_EQ(p->row, c.row) << c.text;
    }
}

TEST(PositionParse, RefusesWhatIsNotAPosition) {
    // Beat 4 and row 12 are out of range, since beats run 0..3 and rows 0..11; "100000s" is
    // refused while "74.3s" is read.
    const char* const bad[] = {"",      "-1",   "+5",      "1e3",   "abc",   "12 ",   " 12",  "1.2.3",
                               "40:4",  "40:0:12", "1:2:3:4", "40::", ":2",   "1.5:2", "s",    "-3s",
                               "40x",   "99999999999999999999", "100000s", "1:2s"};
    for (const char* text : bad) {
        std::string error;
        EXPECT_FALSE(Position::parse(text, &error).has_value()) << text;
        EXPECT_NE(error.find("bad position"), std::string::npos) << text;
    }
}

TEST(PositionParse, LongTextIsShortenedInTheMessage) {
    std::string error;
    // The error must stay under 200 characters even for 5000 characters of input.
    EXPECT_FALSE(Position::parse(std::string(5000, 'x'), &error).has_value());
    EXPECT_LT(error.size(), 200u);
}

TEST(PositionFormat, BarBeatRowRoundTrips) {
    // The rows sit on both sides of beat and bar edges (11/12, 47/48), where formatting would go
    // wrong first.
    for (const long long row : {0LL, 11LL, 12LL, 47LL, 48LL, 1950LL, 23999LL}) {
        const auto p = Position::parse(formatBarBeatRow(row));
        ASSERT_TRUE(p.has_value()) << row;
        EXPECT_EQ(p->row, static_cast<double>(row));
    }
    EXPECT_EQ(formatBarBeatRow(1950), "40:2:6");
}

TEST(PositionSeconds, MatchTheFrameLoopsRowFormula) {
    // The frame loop computes seconds × 155/60 × 12 in double. Written out as literals on
    // purpose: this pins the vocabulary's formula, so it must not reuse it.
    for (const double s : {0.0, 1.0, 74.3, 179.9}) {
        EXPECT_EQ(timing::secondsToRow(s), s * (155.0 / 60.0) * 12.0);
        EXPECT_NEAR(Position::fromSeconds(s).seconds(), s, 1e-9);
    }
}

TEST(TrackNames, NameAndNumberAgree) {
    EXPECT_EQ(trackCount, 21);
    EXPECT_EQ(trackName(Track::flash), "flash");
    EXPECT_EQ(trackByName("white"), static_cast<int>(Track::white));
    // The name "camx" is not the enumerator's name cameraX, so names come from a table.
    EXPECT_EQ(trackByName("camx"), static_cast<int>(Track::cameraX));
    EXPECT_FALSE(trackByName("nope").has_value());
}

}  // namespace
