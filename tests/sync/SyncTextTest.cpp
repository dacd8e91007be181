/*
 * Tests the text form of sync files. Hand-written and random files must parse, format and read
 * back to the same bytes. Parse must record where tracks, keys and marks sit, and bad text must be
 * rejected with its name and line. The velmora-sync tool must build, dump and evaluate files from
 * the command line.
 */
#include "sync/SyncText.h"
#include "sync/SyncTracks.h"

#include "SyncTestFiles.h"
#include "support/RunCommand.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

namespace {

TEST(SyncText, HandWrittenRampsAndStepsBakeAsWritten) {
    const SyncFile file = SyncText::parse(
        "# part number and a camera move\n"
        "rows 120\n"
        "track 0\n"
        "  0 1\n"
        "  b2 2 ramp   # beat 2 = row 24\n"
        "  b4+6 5\n"
        "track 2 nokey -1\n"
        "  0 0 ramp\n"
        "  48 100 step\n",
        "show.sync");
    // There are three tracks because the highest number given is 2. Track 1, never given, keeps
    // INT32_MIN, the default no-key value, on every row.
    ASSERT_EQ(file.tracks.size(), 3u);
    EXPECT_EQ(file.rowCount, 120u);
    // b4+6 is beat 4 at 12 rows a beat, plus 6: row 54.
    EXPECT_EQ(file.tracks[0].keys[54], 5);
    EXPECT_EQ(file.noKey[0], INT32_MIN);
    EXPECT_EQ(file.noKey[2], -1);
    EXPECT_EQ(file.tracks[1].keys, std::vector<std::int32_t>(120, INT32_MIN));
    // A ramp flags the rows from its key up to the next key, nothing else.
    EXPECT_EQ(file.tracks[0].flags[23], 0);
    EXPECT_EQ(file.tracks[0].flags[24], 1);
    EXPECT_EQ(file.tracks[0].flags[53], 1);
    EXPECT_EQ(file.tracks[0].flags[54], 0);
    SyncTracks tracks;
    tracks.assign(file);
    tracks.bake();
    // Row 39 is halfway along the ramp from 2 at row 24 to 5 at row 54, so 2 + 0.5 × 3 = 3.5.
    tracks.setRow(39.0f);
    EXPECT_FLOAT_EQ(tracks.value(0), 3.5f);
    // Row 12 comes after the key 1 at row 0, which has no ramp, so track 0 holds 1. On track 2 it
    // is a quarter of the ramp from 0 to 100 over rows 0..48, so 25.
    tracks.setRow(12.0f);
    EXPECT_FLOAT_EQ(tracks.value(0), 1.0f);
    EXPECT_FLOAT_EQ(tracks.value(2), 25.0f);
    // The step key 100 at row 48 holds past it.
    tracks.setRow(60.0f);
    EXPECT_FLOAT_EQ(tracks.value(2), 100.0f);
}

TEST(SyncText, RandomFilesRoundTripByteForByte) {
    std::mt19937 rng(7);
    // A fixed seed makes every run draw the same 60 files.
    for (int round = 0; round < 60; ++round) {
        const auto trackCount = static_cast<std::uint32_t>(rng() % 22);
        const std::uint32_t rows = rng() % 40;
        // This draws up to 21 tracks and 39 rows, zero included, and a no-key value of -1, 0 or 1.
        SyncFileBuilder b(trackCount, rows, static_cast<std::int32_t>(rng() % 3) - 1);
        SyncFile& f = b.file();
        for (auto& byte : f.prefix) {
            byte = static_cast<std::uint8_t>(rng() % 3 == 0 ? rng() : 0);
        }
        f.reserved = static_cast<std::int32_t>(rng());
        for (std::size_t i = 0; i < SyncFile::noKeySlots; ++i) {
            // Even rounds use small no-key values between -2 and 2; odd rounds use any value.
            f.noKey[i] = round % 2 == 0 ? static_cast<std::int32_t>(rng() % 5) - 2 : static_cast<std::int32_t>(rng());
        }
        // skipped stays a multiple of 4 bytes, which parse requires.
        f.skipped.resize(4 * (rng() % 12));
        f.trailing.resize(rng() % 70);
        for (auto& byte : f.skipped) byte = static_cast<std::uint8_t>(rng());
        for (auto& byte : f.trailing) byte = static_cast<std::uint8_t>(rng());
        for (auto& track : f.tracks) {
            for (std::uint32_t r = 0; r < rows; ++r) {
                // Mostly no key; keys anywhere, flags mostly 0/1 in runs, sometimes odd bytes.
                track.keys[r] = rng() % 4 == 0 ? static_cast<std::int32_t>(rng()) : f.noKey[&track - f.tracks.data()];
                const unsigned pick = rng() % 10;
                track.flags[r] = pick < 4 ? 0 : pick < 8 ? 1 : static_cast<std::uint8_t>(rng());
            }
        }
        const std::vector<std::uint8_t> bytes = f.serialize();
        const std::string text = SyncText::format(f);
        const SyncFile back = SyncText::parse(text, "round");
        // Only equal bytes prove that format kept the prefix, the reserved value, the skipped and
        // trailing bytes and the odd flag bytes.
        ASSERT_EQ(back.serialize(), bytes) << "round " << round << "\n" << text;
    }
}

TEST(SyncText, TracksGoByNumberOrNameAndMarksAreKeptInTheLayout) {
    const std::string text =
        "rows 200\n"
        "mark drop 1:\n"           // bar 1 = row 48
        "track 15 flash\n"
        "  0 1\n"
        "  b2 0\n"
        "# a comment between\n"
        "track camx nokey -1\n"
        "  10 5 ramp\n"
        "track 0\n"
        "mark end 2s\n";           // 2 seconds = row 62
    SyncText::Layout layout;
    // The layout's line numbers count from 0, while error messages count from 1.
    const SyncFile file = SyncText::parse(text, "t", &layout);
    // There are sixteen tracks because track 15 is the highest.
    ASSERT_EQ(file.tracks.size(), 16u);
    EXPECT_EQ(file.tracks[15].keys[24], 0);
    // The name camx stands for track 6, as these checks show.
    EXPECT_EQ(file.noKey[6], -1);
    EXPECT_EQ(file.tracks[6].keys[10], 5);
    EXPECT_EQ(layout.rowsLine, 0);
    ASSERT_EQ(layout.marks.size(), 2u);
    EXPECT_EQ(layout.marks[0].name, "drop");
    // With b2 at row 24, a bar of 4 beats is 48 rows, so bar 1 begins at row 48.
    EXPECT_EQ(layout.marks[0].row, 48);
    EXPECT_EQ(layout.marks[0].line, 1);
    EXPECT_EQ(layout.marks[1].row, 62);
    EXPECT_EQ(layout.marks[1].line, 9);
    EXPECT_EQ(layout.trackLine[15], 2);
    EXPECT_EQ(layout.trackLine[6], 6);
    EXPECT_EQ(layout.trackLine[0], 8);
    // -1 marks a track with no line of its own.
    EXPECT_EQ(layout.trackLine[1], -1);
    ASSERT_EQ(layout.keyLines[15].size(), 2u);
    EXPECT_EQ(layout.keyLines[15][1].row, 24u);
    EXPECT_EQ(layout.keyLines[15][1].line, 4);
    // The text the dump writes names the tracks, and reads back to the same file.
    const std::string formatted = SyncText::format(file);
    // The default no-key value is written out as INT32_MIN, -2147483648.
    EXPECT_NE(formatted.find("\ntrack 15 flash nokey -2147483648\n"), std::string::npos) << formatted;
    EXPECT_NE(formatted.find("\ntrack 6 camx nokey -1\n"), std::string::npos);
    EXPECT_EQ(SyncText::parse(formatted, "again").serialize(), file.serialize());
}

TEST(SyncText, BadTextNamesTheLine) {
    struct Case {
        const char* text;
        const char* where;
        const char* reason;
    };
    const Case cases[] = {
        {"track 0\n", "t:1:", "\"rows\" must come before"},
        {"rows 10\n  3 4\n", "t:2:", "\"track NUMBER\" must come before"},
        {"rows 10\ntrack 0\n 3 4\n 3 5\n", "t:4:", "not after the previous key"},
        {"rows 10\ntrack 0\n 10 4\n", "t:3:", "past the last row"},
        {"rows 10\ntrack 0 nokey 7\n 1 7\n", "t:3:", "no-key value"},
        {"rows 10\ntrack 21\n", "t:2:", "out of range"},
        {"rows 10\ntrack 1\ntrack 1\n", "t:3:", "given twice"},
        {"rows 10\ntrack 0\n 1 x\n", "t:3:", "bad value 'x'"},
        {"rows 10\ntrack 0\n 1 99999999999\n", "t:3:", "out of range"},
        {"rows 10\ntrack 0\n 1 2 glide\n", "t:3:", "ROW VALUE [ramp|step]"},
        {"rows 10\nspeed 3\n", "t:2:", "unknown line"},
        {"rows 10\nprefix 00ff\n", "t:2:", "41 bytes"},
        {"rows 10\nskip 0011zz\n", "t:2:", "bad hex digit"},
        {"rows 10\n\nskip 001122\n", "t:3:", "multiple of 4"},
        {"rows 10\ntrack 0\n flags 5 2 1\n", "t:3:", "last row before first"},
        {"# nothing\n", "t:1:", "no \"rows\" line"},
        {"rows 100000000\ntrack 20\n", "t:1:", "too many rows"},
        {"rows 2678401\ntrack 0\n", "t:1:", "at most 2678400, a day of music"},
        {"rows 10\ntrack 15 white\n", "t:2:", "named flash, not white"},
        {"rows 10\ntrack 4 scalez 4\n", "t:2:", "track NUMBER [NAME] [nokey VALUE]"},
        {"rows 10\ntrack sparkle\n", "t:2:", "bad track 'sparkle'"},
        {"rows 10\nmark drop 40:9\n", "t:2:", "a bar has 4 beats"},
        {"rows 10\nmark a 1\nmark a 2\n", "t:3:", "mark a given twice"},
    };
    for (const Case& c : cases) {
        try {
            SyncText::parse(c.text, "t");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const std::string& why) {
            // The message must start with name:line: and contain the reason. Blank lines count as
            // lines, as the skip case shows.
            EXPECT_EQ(why.rfind(c.where, 0), 0u) << why;
            EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        }
    }
}

// Standard output of a command line.
std::string run(const std::string& command) { return velmora_test::runCommand(command).out; }

TEST(SyncTool, BuildDumpAndEvalFromTheCommandLine) {
    TempFolder dir{"sync"};
    const std::string tool = std::string(VELMORA_BINARY_DIR) + "/tools/sync/velmora-sync";
    {
        std::FILE* f = std::fopen(dir.file("show.txt").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("rows 8\ntrack 0\n 0 0 ramp\n 4 16\ntrack 1 nokey 5\n 2 0\n", f);
        std::fclose(f);
    }
    const std::string bin = dir.file("show.bin");
    // run keeps only standard output and leaves standard error to the test's log, so 2>&1 is
    // needed to see that build prints nothing, errors included.
    ASSERT_EQ(run(tool + " build " + dir.file("show.txt") + " " + bin + " 2>&1"), "");
    // The second column is track 0, ramping from 0 at row 0 to 16 at row 4: 16 × 1.5 / 4 = 6 and
    // 16 × 3.25 / 4 = 13.
    EXPECT_EQ(run(tool + " eval " + bin + " 1.5 3.25 7 100"),
              "1.5\t6\t0\t0\t1\n"  // track 1 before its key holds track 0's last key
              "3.25\t13\t0\t0\t0\n"
              "7\t16\t1\t0\t0\n"   // the last row holds the last key
              "100\t16\t1\t0\t0\n");  // and rows past the end read it
    // dump, build again: the same bytes.
    run(tool + " dump " + bin + " > " + dir.file("again.txt"));
    run(tool + " build " + dir.file("again.txt") + " " + dir.file("again.bin"));
    // cmp prints nothing and succeeds on equal files, so && echo same shows the bytes match.
    EXPECT_EQ(run("cmp " + bin + " " + dir.file("again.bin") + " && echo same"), "same\n");
    EXPECT_NE(run(tool + " eval " + bin + " 1x 2>&1").find("bad row '1x'"), std::string::npos);
    EXPECT_NE(run(tool + " dump " + dir.file("missing") + " 2>&1").find("missing: not found"), std::string::npos);
}

}  // namespace
