/*
 * Unit tests of the video parts, run without the tool: FrameRate parsing and frame timing,
 * FrameSize parsing, container choice by extension, Progress text and pacing, and videoStretch's
 * conversion of ranges to frames. Progress is driven with a fake clock and a writer lambda, so its
 * pacing is tested without real time passing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FrameRate.h"
#include "FrameSize.h"
#include "Progress.h"
#include "VideoCapture.h"
#include "VideoWriter.h"

namespace {

TEST(FrameRateTest, ReadsIntegersDecimalsAndFractionsExactly) {
    struct Case {
        const char* text;
        std::int64_t num, den;
    };
    // Rates come back reduced: "59.94" is 5994/100, which becomes 2997/50; "24000/1000" becomes
    // 24/1; "12.5" becomes 25/2.
    for (const Case& c : std::vector<Case>{{"30", 30, 1},
                                           {"60000/1001", 60000, 1001},
                                           {"29.97", 2997, 100},
                                           {"59.94", 2997, 50},
                                           {"24000/1000", 24, 1},
                                           {"12.5", 25, 2},
                                           {".5", 1, 2},
                                           {"1000", 1000, 1}}) {
        std::string error;
        const auto rate = FrameRate::parse(c.text, &error);
        ASSERT_TRUE(rate) << c.text << ": " << error;
        EXPECT_EQ(rate->num, c.num) << c.text;
        EXPECT_EQ(rate->den, c.den) << c.text;
    }
}

TEST(FrameRateTest, RefusesWhatIsNotAPositiveRate) {
    // "1000" is accepted in the previous test and "1001" is refused here, so the upper limit sits
    // between them; signs, exponents, trailing characters and zero parts are refused too.
    for (const char* text : {"", "0", "0/5", "30/0", "-30", "+30", "30.", "1e3", "30 ", "a", "1/2/3", "30/", "/2",
                             "1001", "1/101", "9999999999", "29.9700001"}) {
        std::string error;
        EXPECT_FALSE(FrameRate::parse(text, &error)) << text;
        EXPECT_NE(error.find("bad frame rate"), std::string::npos) << text;
    }
}

TEST(FrameRateTest, FrameTimesDoNotDriftAndCountsEndBeforeTheEnd) {
    const FrameRate ntsc = *FrameRate::parse("60000/1001");
    // Frame 60000 of 60000/1001 is exactly 1001 s in; summing frame lengths would drift.
    EXPECT_EQ(ntsc.secondsOf(60000), 1001.0);
    // Frame 2160000 is 2160000 × 1001 / 60000 = 36036 s, computed exactly.
    EXPECT_EQ(ntsc.secondsOf(216000 * 10), 36036.0);
    const FrameRate thirty = *FrameRate::parse("30");
    // Only frames that start before the end are counted: 2.0 s × 30 = 60 gives frames 0..59, while
    // 2.01 s gives 60.3, so frames 0..60, which is 61.
    EXPECT_EQ(thirty.framesWithin(2.0), 60);
    EXPECT_EQ(thirty.framesWithin(2.01), 61);
    EXPECT_EQ(thirty.framesWithin(0.0), 0);
    EXPECT_EQ(thirty.framesWithin(-1.0), 0);
    // 1001 s × 60000 / 1001 is exactly 60000, so frame 60000 starts at the end and is not counted.
    EXPECT_EQ(ntsc.framesWithin(1001.0), 60000);
    EXPECT_EQ(ntsc.text(), "60000/1001");
    EXPECT_EQ(thirty.text(), "30");
}

TEST(FrameSizeTest, TakesTheShowsSizeAndRefusesOddMalformedAndUnrenderableSizes) {
    const auto size = FrameSize::parse("800x600");
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 800u);
    EXPECT_EQ(size->height, 600u);
    // The device renders at other sizes too (4:3 centred with black bars).
    const auto wide = FrameSize::parse("1280x720");
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->width, 1280u);
    EXPECT_EQ(wide->height, 720u);
    struct Case {
        const char* text;
        const char* says;
    };
    // Odd sides are refused for being odd, bad syntax (including an upper-case X) names the form,
    // and sides outside 16 to 8192 name the range.
    for (const Case& c : std::vector<Case>{{"801x600", "even"},
                                           {"800x601", "even"},
                                           {"800", "WIDTHxHEIGHT"},
                                           {"800x", "WIDTHxHEIGHT"},
                                           {"x600", "WIDTHxHEIGHT"},
                                           {"-800x600", "WIDTHxHEIGHT"},
                                           {"800X600", "WIDTHxHEIGHT"},
                                           {"8x6", "16 to 8192"},
                                           {"16384x600", "16 to 8192"}}) {
        std::string error;
        EXPECT_FALSE(FrameSize::parse(c.text, &error)) << c.text;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.text << ": " << error;
    }
}

TEST(ContainerTest, FollowsTheExtensionWhateverItsCase) {
    EXPECT_EQ(containerOf("show.mp4"), Container::Mp4);
    EXPECT_EQ(containerOf("/tmp/a.b/show.MKV"), Container::Mkv);
    EXPECT_EQ(containerOf("show.webm"), Container::Webm);
    // Only the final extension counts: a ".mp4" folder name or a ".mp4.part" suffix does not
    // match, and the error lists .mp4.
    for (const char* path : {"show.avi", "show", "mp4", "dir.mp4/show", "show.mp4.part"}) {
        std::string error;
        EXPECT_FALSE(containerOf(path, &error)) << path;
        EXPECT_NE(error.find(".mp4"), std::string::npos) << path;
    }
}

TEST(ProgressTest, LineShowsDonePercentRateAndTimeLeft) {
    // 120/5400 is 2.2%, shown as 2%; 120 frames in 10 s is 12.0 a second; 5280 frames left at 12 a
    // second is 440 s, which is 7:20.
    EXPECT_EQ(Progress::line(120, 5400, 10.0), "frame 120/5400 (2%), 12.0 frames/s, 7:20 left");
    // With no time gone by there is no rate, so the time left shows as --:--.
    EXPECT_EQ(Progress::line(0, 90, 0.0), "frame 0/90 (0%), 0.0 frames/s, --:-- left");
    EXPECT_EQ(Progress::line(90, 90, 4.5), "frame 90/90 (100%), 20.0 frames/s, 0:00 left");
    // 99999 s left is 27:46:39, so hours are not wrapped.
    EXPECT_EQ(Progress::line(1, 100000, 1.0), "frame 1/100000 (0%), 1.0 frames/s, 27:46:39 left");
}

// A log gets a line every few seconds; a terminal gets the line rewritten in place.
TEST(ProgressTest, WritesLinesToLogsSeldomAndRewritesTerminalsInPlace) {
    double now = 0.0;
    std::vector<std::string> log;
    // false selects log mode: whole lines ending in a newline, at most one every 5 s, and clock
    // and output are both injected.
    Progress logged(100, false, [&](const std::string& s) { log.push_back(s); }, [&] { return now; });
    for (int done = 1; done <= 100; ++done) {
        now = done * 0.1;  // ten frames a second for ten seconds
        logged.update(done);
    }
    logged.finish(100);
    ASSERT_EQ(log.size(), 3u);  // the first frame, 5 s later, and the end
    // At 0.1 s the rate is 10.0 a second, and the 99 frames left take 9.9 s, shown as 0:10.
    EXPECT_EQ(log[0], "frame 1/100 (1%), 10.0 frames/s, 0:10 left\n");
    // Frame 51 at 5.1 s is the first update 5 s after frame 1 at 0.1 s.
    EXPECT_EQ(log[1].rfind("frame 51/100", 0), 0u);
    EXPECT_EQ(log.back(), "frame 100/100 (100%), 10.0 frames/s, 0:00 left\n");

    now = 0.0;
    std::string screen;
    Progress terminal(1000, true, [&](const std::string& s) { screen += s; }, [&] { return now; });
    now = 1.0;
    terminal.update(9);
    now = 1.1;
    terminal.update(10);  // too soon after the last: not shown
    now = 100.0;
    // A terminal line starts with \r and has no newline until finish; 999/1000 shows 99%, so the
    // percentage is cut down, not rounded.
    terminal.update(999);
    terminal.finish(1000);
    // The first line has 991 frames left at 9 a second, which is 110.1 s, shown as 1:50.
    EXPECT_EQ(screen,
              "\rframe 9/1000 (0%), 9.0 frames/s, 1:50 left"
              "\rframe 999/1000 (99%), 10.0 frames/s, 0:00 left"
              "\rframe 1000/1000 (100%), 10.0 frames/s, 0:00 left\n");
}

TEST(VideoStretchTest, WholeShowRunsPastTheMusicForTheEndCardAndRangesCountFramesBeforeTheEnd) {
    VideoOptions options;
    // With no range, the whole show runs from 0 to the music's end plus the end card, at the
    // default 30 frames a second.
    const VideoStretch whole = videoStretch(options, 180.0);
    EXPECT_EQ(whole.fromSeconds, 0.0);
    EXPECT_EQ(whole.toSeconds, 180.0 + kEndCardSeconds);
    EXPECT_EQ(whole.frames, std::int64_t((180.0 + kEndCardSeconds) * 30));

    options.from = Position::parse("10s");
    options.to = Position::parse("12.5s");
    options.rate = *FrameRate::parse("60000/1001");
    const VideoStretch range = videoStretch(options, 180.0);
    EXPECT_DOUBLE_EQ(range.fromSeconds, 10.0);
    EXPECT_EQ(range.frames, 150);  // 2.5 s × 59.94 = 149.85: frames 0..149 start before the end

    options.to = Position::parse("10s");
    // A range that ends where it starts has no frames, so videoStretch throws a std::string.
    EXPECT_THROW(videoStretch(options, 180.0), std::string);
}

}  // namespace
