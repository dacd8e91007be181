/*
 * Exercises the baked sync tracks. A SyncFileBuilder describes keys, ramp flags and row counts,
 * baked() turns it into a SyncTracks table, and valueAt sets a fractional row before it reads one
 * track, so every value check depends on setRow coming first. The tests cover interpolation on
 * ramp rows and stepping elsewhere, the held value passed from track to track, and triggers that
 * fire once per row until a new bake re-arms them. They also cover clamping of rows and tracks
 * outside the table, loading by path or from data/, rejection of short or oversized headers
 * without touching the tables, and byte-exact serialization.
 */
#include "sync/SyncFile.h"
#include "sync/SyncTracks.h"

#include "SyncTestFiles.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <limits>

namespace {

// Assigns the builder's file and bakes it. A failed bake counts as a test failure, but the tracks
// are still returned so the caller's checks run against whatever was baked.
SyncTracks baked(const SyncFileBuilder& builder) {
    SyncTracks tracks;
    tracks.assign(builder.file());
    EXPECT_TRUE(tracks.bake());
    return tracks;
}

// value reads the row stored by the last setRow, so the row must be set first; a fractional row
// such as 1.5 gives row 1 with fraction 0.5.
float valueAt(SyncTracks& tracks, int track, float row) {
    tracks.setRow(row);
    return tracks.value(track);
}

// Keys 0 at row 0 and 16 at row 4, 8 rows.
SyncFileBuilder twoKeys() { return std::move(SyncFileBuilder(1, 8).key(0, 0, 0).key(0, 4, 16)); }

TEST(SyncTracksBake, RampLiesOnTheLineAndMovesWithinARow) {
    // Ramp flags on rows 0 to 3 put each row on the line from 0 to 16 over 4 rows, 4 per row; row
    // 4 is the key itself.
    SyncTracks tracks = baked(twoKeys().ramp(0, 0, 3));
    const float expected[] = {0, 4, 8, 12, 16};
    for (int r = 0; r < 5; ++r) {
        EXPECT_FLOAT_EQ(valueAt(tracks, 0, static_cast<float>(r)), expected[r]) << "row " << r;
    }
    // Inside a ramp row the fraction moves the value too: 1.5 is 4 + 0.5 × 4 = 6, and 3.75 is 12 +
    // 0.75 × 4 = 15.
    EXPECT_FLOAT_EQ(valueAt(tracks, 0, 1.5f), 6.0f);
    EXPECT_FLOAT_EQ(valueAt(tracks, 0, 3.75f), 15.0f);
}

TEST(SyncTracksBake, StepHoldsTheEarlierKeyUntilTheNext) {
    // Without ramp flags every row steps: 3.9 still reads the key at row 0, and the value jumps to
    // 16 only at row 4.
    SyncTracks tracks = baked(twoKeys());
    EXPECT_FLOAT_EQ(valueAt(tracks, 0, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(valueAt(tracks, 0, 3.9f), 0.0f);
    EXPECT_FLOAT_EQ(valueAt(tracks, 0, 4.0f), 16.0f);
    EXPECT_FLOAT_EQ(valueAt(tracks, 0, 6.5f), 16.0f);
}

TEST(SyncTracksBake, MixedFlagsStepInsideARamp) {
    // Only rows 2 and 3 carry the flag: rows 0-1 hold 0, rows 2-3 lie on the 0..16 line.
    SyncTracks tracks = baked(twoKeys().ramp(0, 2, 3));
    EXPECT_FLOAT_EQ(valueAt(tracks, 0, 1.0f), 0.0f);
    // Row 2 lies on the line between the keys at rows 0 and 4, so it reads 2 × 4 = 8; the line
    // does not restart where the flags begin.
    EXPECT_FLOAT_EQ(valueAt(tracks, 0, 2.0f), 8.0f);
    EXPECT_FLOAT_EQ(valueAt(tracks, 0, 3.0f), 12.0f);
    // Row 1 is a step, so its fraction does not move the value.
    EXPECT_FLOAT_EQ(valueAt(tracks, 0, 1.5f), 0.0f);
}

TEST(SyncTracksBake, AfterTheLastKeyTheValueHoldsWhateverTheFlags) {
    // Ramp flags past the last key, at row 4, change nothing, because no later key exists to move
    // towards.
    SyncTracks tracks = baked(twoKeys().ramp(0, 0, 6));
    EXPECT_FLOAT_EQ(valueAt(tracks, 0, 5.0f), 16.0f);
    EXPECT_FLOAT_EQ(valueAt(tracks, 0, 6.0f), 16.0f);
    // Row 6 interpolates towards the last row, which holds the last key too.
    EXPECT_FLOAT_EQ(valueAt(tracks, 0, 6.5f), 16.0f);
    EXPECT_FLOAT_EQ(valueAt(tracks, 0, 7.0f), 16.0f);
    // The held value on the last row is 16, and the track reads as active there.
    tracks.setRow(7.0f);
    EXPECT_TRUE(tracks.active(0));
}

TEST(SyncTracksBake, TheLastRowIsBakedLikeEveryOther) {
    // A ramp ends on a key on the last row; the last row holds that key.
    SyncTracks tracks = baked(SyncFileBuilder(1, 4).key(0, 1, 5).key(0, 3, 9).ramp(0, 1, 3));
    EXPECT_FLOAT_EQ(valueAt(tracks, 0, 2.0f), 7.0f);
    EXPECT_FLOAT_EQ(valueAt(tracks, 0, 2.5f), 8.0f);
    EXPECT_FLOAT_EQ(valueAt(tracks, 0, 3.0f), 9.0f);
    // Row 3 is the last row and has no next row to move towards, so 3.5 reads 9.
    EXPECT_FLOAT_EQ(valueAt(tracks, 0, 3.5f), 9.0f);
    // The key on the last row fires like any other; the row is the one the previous valueAt call
    // set.
    EXPECT_TRUE(tracks.triggered(0));
}

TEST(SyncTracksBake, TrackWithoutKeysIsZeroButInheritsHeldForActive) {
    // Three tracks over 6 rows: track 0 has key 7 at row 2, track 1 has none, and track 2 has key
    // 0 at row 4.
    SyncTracks tracks = baked(SyncFileBuilder(3, 6).key(0, 2, 7).key(2, 4, 0));
    for (int r = 0; r < 6; ++r) {
        tracks.setRow(static_cast<float>(r));
        // A track with no keys reads 0 on every row, whatever it inherits for active.
        EXPECT_FLOAT_EQ(tracks.value(1), 0.0f) << "row " << r;
        // Track 1 has no key: every row holds track 0's last key, 7.
        EXPECT_TRUE(tracks.active(1)) << "row " << r;
        EXPECT_FALSE(tracks.triggered(1));
    }
    tracks.setRow(1.0f);
    EXPECT_FALSE(tracks.active(0));  // before track 0's first key: held starts at 0
    EXPECT_TRUE(tracks.active(2));   // before track 2's first key: track 1 passed on 7
    tracks.setRow(4.0f);
    EXPECT_FALSE(tracks.active(2));  // its own key 0
    EXPECT_TRUE(tracks.active(0));
}

TEST(SyncTracksBake, NoKeyMarkerIsPerTrack) {
    // -1 marks no key on track 0 only; on track 1 it is an ordinary key, and 0 marks none.
    SyncFileBuilder b(2, 4);
    b.noKey(1, 0).key(0, 1, 3).key(1, 1, -1).key(1, 2, -1);
    SyncTracks tracks = baked(b);
    EXPECT_FLOAT_EQ(valueAt(tracks, 0, 1.0f), 3.0f);
    EXPECT_FLOAT_EQ(valueAt(tracks, 1, 2.0f), -1.0f);
    tracks.setRow(2.0f);
    // Row 2 holds a -1 key on track 1, which fires because -1 is not that track's marker; track 0
    // has no key on row 2.
    EXPECT_TRUE(tracks.triggered(1));
    EXPECT_FALSE(tracks.triggered(0));
}

TEST(SyncTracksBake, ExtremeKeysDoNotOverflow) {
    const std::int32_t lo = std::numeric_limits<std::int32_t>::min() + 1;
    const std::int32_t hi = std::numeric_limits<std::int32_t>::max();
    SyncFileBuilder b(1, 4, std::numeric_limits<std::int32_t>::min());
    SyncTracks tracks = baked(b.key(0, 0, lo).key(0, 2, hi).ramp(0, 0, 1));
    // Row 1 is halfway between lo and hi, about 0. hi - lo does not fit in 32 bits, so this checks
    // that the ramp is computed without that overflow. The 256 tolerance is one float step near
    // 2^31.
    EXPECT_NEAR(valueAt(tracks, 0, 1.0f), 0.0f, 256.0f);
    // The key itself reads back on its own row; hi rounds to 2^31 as a float.
    EXPECT_FLOAT_EQ(valueAt(tracks, 0, 2.0f), static_cast<float>(hi));
}

TEST(SyncTracksTrigger, FiresOncePerRowAndAgainAfterABake) {
    // Keys at rows 3 and 6 over 10 rows, with no ramps.
    SyncTracks tracks = baked(SyncFileBuilder(1, 10).key(0, 3, 1).key(0, 6, 2));
    tracks.setRow(2.5f);
    EXPECT_FALSE(tracks.triggered(0));
    tracks.setRow(3.0f);
    EXPECT_TRUE(tracks.triggered(0));
    // A second query on the same row returns false, because each key fires once.
    EXPECT_FALSE(tracks.triggered(0));
    tracks.setRow(3.7f);
    // 3.7 is still row 3, which has already fired.
    EXPECT_FALSE(tracks.triggered(0));
    tracks.setRow(6.2f);
    // 6.2 falls in row 6, whose key has not fired yet.
    EXPECT_TRUE(tracks.triggered(0));
    // Going back does not fire the earlier key again...
    tracks.setRow(3.0f);
    EXPECT_FALSE(tracks.triggered(0));
    // ...until a new bake re-arms every key.
    tracks.bake();
    // bake re-arms the keys without moving the row, so row 3 fires again at once.
    EXPECT_TRUE(tracks.triggered(0));
}

TEST(SyncTracksQuery, RowsAndTracksOutsideTheTableAreSafe) {
    // Keys 0, 16 and 30 at rows 0, 4 and 7, with ramp rows 0 to 3 and 7; row 7 is the last of 8
    // rows.
    SyncTracks tracks = baked(twoKeys().ramp(0, 0, 3).key(0, 7, 30).ramp(0, 7, 7));
    // The row after the last (and everything beyond) reads as the last row, which holds its
    // key, 30.
    const float last = valueAt(tracks, 0, 7.0f);
    EXPECT_FLOAT_EQ(last, 30.0f);
    // 3e9 and infinity lie beyond the int range, where a plain float-to-int conversion is
    // undefined; they still read the last row.
    for (float row : {7.5f, 8.0f, 1e6f, 3e9f, std::numeric_limits<float>::infinity()}) {
        EXPECT_EQ(valueAt(tracks, 0, row), last) << row;
        EXPECT_TRUE(tracks.active(0));
    }
    // Moving to a far row lands on the last row, whose key fires once.
    tracks.setRow(1e6f);
    EXPECT_TRUE(tracks.triggered(0));   // the last row's key, once
    EXPECT_FALSE(tracks.triggered(0));
    // Rows before 0 and NaN read row 0 without extrapolating.
    for (float row : {-0.5f, -3.0f, -1e30f, std::numeric_limits<float>::quiet_NaN()}) {
        // Row 0 holds key 0 exactly. Extrapolating the slope of 4 per row would give -2 at -0.5,
        // so the exact comparison rules that out.
        EXPECT_EQ(valueAt(tracks, 0, row), 0.0f) << row;
    }
    tracks.setRow(2.0f);
    // Only track 0 exists, so -1 and every index from 1 upward read zero, inactive and unfired.
    for (int track : {-1, 1, 20, 21, 1000}) {
        EXPECT_EQ(tracks.value(track), 0.0f);
        EXPECT_FALSE(tracks.active(track));
        EXPECT_FALSE(tracks.triggered(track));
    }
    // A SyncTracks that was never assigned or baked answers the same way.
    SyncTracks empty;
    empty.setRow(5.0f);
    EXPECT_EQ(empty.value(0), 0.0f);
    EXPECT_FALSE(empty.triggered(0));
}

TEST(SyncTracksQuery, SetRowSplitsIndexAndFraction) {
    SyncTracks tracks;
    // The index truncates toward zero and the fraction keeps the row's sign: 41.75 splits into 41
    // and 0.75, and -2.5 into -2 and -0.5.
    tracks.setRow(41.75f);
    EXPECT_EQ(tracks.rowIndex(), 41);
    EXPECT_FLOAT_EQ(tracks.rowFraction(), 0.75f);
    tracks.setRow(-2.5f);
    EXPECT_EQ(tracks.rowIndex(), -2);
    EXPECT_FLOAT_EQ(tracks.rowFraction(), -0.5f);
}

class SyncTracksFiles : public ::testing::Test {
protected:
    // Every file these tests write goes into this per-test temporary folder.
    TempFolder dir{"sync"};
};

TEST_F(SyncTracksFiles, ReloadReadsTheShowFileUnderData) {
    // reload looks for data/ plus SyncTracks::fileName relative to the current directory, so the
    // test switches into the temporary folder.
    std::filesystem::create_directory(dir.path() / "data");
    writeBytes(dir.file(std::string("data/") + SyncTracks::fileName),
               SyncFileBuilder(2, 16).key(1, 4, 9).ramp(1, 0, 15).bytes());
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    SyncTracks tracks;
    const bool ok = tracks.reload();
    // The directory is restored before ASSERT_TRUE, which would return early and leave the process
    // inside the temporary folder.
    std::filesystem::current_path(previous);
    ASSERT_TRUE(ok);
    EXPECT_EQ(tracks.trackCount(), 2);
    EXPECT_EQ(tracks.rowCount(), 16u);
    // Key 9 at row 4 of track 1 has no later key, so row 10 holds 9 even though it is flagged as a
    // ramp row.
    EXPECT_FLOAT_EQ(valueAt(tracks, 1, 10.0f), 9.0f);
    EXPECT_FALSE(SyncTracks().reload());  // no data/ here
}

TEST_F(SyncTracksFiles, ReloadKeepsRowsBakingDoesNotWrite) {
    const std::string path = dir.file("sync");
    writeBytes(path, SyncFileBuilder(1, 6).key(0, 0, 4).bytes());
    SyncTracks tracks;
    ASSERT_TRUE(tracks.loadPath(path));
    tracks.bake();
    // The single key 4 at row 0 holds over every row.
    EXPECT_FLOAT_EQ(valueAt(tracks, 0, 1.0f), 4.0f);
    // The edited file's first key is later: the rows before it keep the old baked value.
    writeBytes(path, SyncFileBuilder(1, 6).key(0, 3, 8).bytes());
    ASSERT_TRUE(tracks.loadPath(path));
    tracks.bake();
    // Baking does not clear the rows before the new first key, so row 1 keeps the earlier 4.
    EXPECT_FLOAT_EQ(valueAt(tracks, 0, 1.0f), 4.0f);
    EXPECT_FLOAT_EQ(valueAt(tracks, 0, 3.0f), 8.0f);
    tracks.setRow(1.0f);
    // active follows the new file, where row 1 comes before any key, so it is false although the
    // value still reads 4.
    EXPECT_FALSE(tracks.active(0));
}

TEST_F(SyncTracksFiles, EveryTruncationFailsAndLeavesTheTablesAlone) {
    const std::string good = dir.file("good");
    // A valid 2-track, 5-row file is loaded and baked first, so the checks at the end can show
    // that it survived.
    writeBytes(good, SyncFileBuilder(2, 5).key(0, 1, 3).key(1, 2, 6).ramp(0, 1, 3).bytes());
    const std::vector<std::uint8_t> other = SyncFileBuilder(3, 7).key(2, 0, 1).bytes();
    const std::string cut = dir.file("cut");
    SyncTracks tracks;
    ASSERT_TRUE(tracks.loadPath(good));
    tracks.bake();
    // Each prefix of a valid 3-track, 7-row file, from zero bytes up to one byte short, must fail
    // with a shorter-than reason.
    for (std::size_t size = 0; size < other.size(); ++size) {
        writeBytes(cut, std::vector<std::uint8_t>(other.begin(), other.begin() + static_cast<long>(size)));
        std::string why;
        ASSERT_FALSE(tracks.loadPath(cut, &why)) << size;
        EXPECT_NE(why.find("shorter than"), std::string::npos) << why;
    }
    // After all the failed loads, a new bake still yields the good file. Track 0's key 3 at row 1
    // holds through its ramp because no later key follows, and track 1's key 6 sits on row 2.
    tracks.bake();
    EXPECT_EQ(tracks.trackCount(), 2);
    EXPECT_EQ(tracks.rowCount(), 5u);
    EXPECT_FLOAT_EQ(valueAt(tracks, 0, 2.0f), 3.0f);
    EXPECT_FLOAT_EQ(valueAt(tracks, 1, 2.0f), 6.0f);
}

TEST_F(SyncTracksFiles, HostileHeadersAreRejectedBeforeAllocating) {
    struct Case {
        const char* what;
        std::uint32_t tracks;
        std::uint32_t rows;
        std::int32_t skipWords;
        const char* reason;
    };
    // Each case overwrites one header field of a valid one-track, one-row file, so only that field
    // can cause the failure. 22 tracks is rejected while 21 is accepted in the next test, and an
    // allowed row count too large for the file fails as too short.
    const Case cases[] = {
        {"22 tracks", 22, 1, 0, "too many tracks"},
        {"huge track count", 0xFFFFFFFFu, 1, 0, "too many tracks"},
        {"huge row count", 21, 0xFFFFFFFFu, 0, "too many rows"},
        {"a day of music and a row", 0, 2678401, 0, "too many rows"},
        {"a day of music, but not in the file", 1, 2678400, 0, "shorter than"},
        {"huge skip", 1, 1, 0x7FFFFFFF, "shorter than"},
        {"negative skip", 1, 1, -1, "negative skip"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = SyncFileBuilder(1, 1).bytes();
        // Writes v little-endian, lowest byte at the offset.
        auto put = [&](std::size_t offset, std::uint32_t v) {
            for (int i = 0; i < 4; ++i) {
                bytes[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
            }
        };
        // Offsets 41, 45 and 53 hold the skip word count, the track count and the row count; a
        // negative skip goes in as its two's-complement bits.
        put(41, static_cast<std::uint32_t>(c.skipWords));
        put(45, c.tracks);
        put(53, c.rows);
        // The padding keeps small counts from failing as too short, so the header check under test
        // is the only reason left.
        bytes.resize(4096, 0);
        const std::string path = dir.file("hostile");
        writeBytes(path, bytes);
        SyncTracks tracks;
        std::string why;
        EXPECT_FALSE(tracks.loadPath(path, &why)) << c.what;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
        // A rejected header leaves the fresh object with no tracks.
        EXPECT_EQ(tracks.trackCount(), 0);
    }
}

TEST_F(SyncTracksFiles, TwentyOneTracksAreAccepted) {
    const std::string path = dir.file("full");
    // 21 tracks, the last with key 5 on row 2; the highest track index still fires.
    writeBytes(path, SyncFileBuilder(21, 3).key(20, 2, 5).bytes());
    SyncTracks tracks;
    ASSERT_TRUE(tracks.loadPath(path));
    tracks.bake();
    tracks.setRow(2.0f);
    EXPECT_TRUE(tracks.triggered(20));
}

TEST(SyncFileFormat, SerializeGivesBackEveryByte) {
    SyncFileBuilder b(2, 3);
    b.key(0, 1, 77).ramp(1, 0, 2, 0xAB);
    SyncFile& f = b.file();
    // Prefix bytes, reserved, the no-key table, and the skipped and trailing bytes all get
    // non-default values, so a round trip that dropped any of them would differ.
    f.prefix[0] = 'X';
    f.prefix[40] = 0xFF;
    f.reserved = -5;
    f.noKey[59] = 1234;
    f.skipped = {1, 2, 3, 4, 5, 6, 7, 8};
    f.trailing = {9, 9, 9};
    const std::vector<std::uint8_t> bytes = f.serialize();
    // 297 bytes, then 8 skipped bytes (2 skip words of 4), then 2 tracks × 3 rows × 5 bytes, then
    // the 3 trailing bytes.
    ASSERT_EQ(bytes.size(), 297u + 8u + 2u * 3u * 5u + 3u);
    EXPECT_EQ(bytes[41], 2);  // skipWords
    EXPECT_EQ(bytes[45], 2);  // trackCount
    SyncFile back;
    // Parsing and serializing again must reproduce every byte.
    ASSERT_TRUE(back.parse(bytes.data(), bytes.size()));
    EXPECT_EQ(back.serialize(), bytes);
    EXPECT_EQ(back.tracks[0].keys[1], 77);
    EXPECT_EQ(back.tracks[1].flags[2], 0xAB);
    EXPECT_EQ(back.noKey[59], 1234);
    EXPECT_EQ(back.reserved, -5);
}

}  // namespace
