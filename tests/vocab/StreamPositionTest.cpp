// A tracker row turned into a music stream position must come back as that row through the
// frame loop's arithmetic (stream bytes / 176400 → seconds × 155 / 60 × 12 in double, stored
// as a float), on a whole sample frame.
#include <gtest/gtest.h>

#include <cstdint>

#include "vocab/ShowTiming.h"

namespace {

// What the frame loop shows for a stream position, written out as the show computes it. The
// figures are written here as literals on purpose: this pins the vocabulary's conversions
// against the plain arithmetic, so it must not reuse them.
float rowAtBytes(std::uint64_t bytes) {
    const double seconds = static_cast<double>(bytes) / 176400.0;
    return static_cast<float>(seconds * (155.0 / 60.0) * 12.0);
}

TEST(StreamPosition, EveryRowReadsBackAsItselfFromItsFirstFrame) {
    // Far past the default show's 24000 rows. With the byte position the truncated product,
    // about half of the first 4096 rows read one row short (above, the float's coarser steps
    // round the shortfall away).
    int shortBefore = 0;
    for (std::uint32_t row = 0; row <= 200000; ++row) {
        const std::uint64_t bytes = timing::rowToStreamBytes(row);
        ASSERT_EQ(bytes % 4, 0u) << row;
        ASSERT_EQ(static_cast<std::uint32_t>(rowAtBytes(bytes)), row) << row;
        // The first frame at or after the row's exact time (row / 31 s), compared in integers.
        if (row > 0) {
            ASSERT_LT((bytes - 4) * 31, std::uint64_t{row} * 176400) << row << ": not the first such frame";
        }
        const auto truncated = static_cast<std::uint64_t>(static_cast<double>(row) * (1.0 / 12.0) * 68283.87096774194);
        if (row < 4096 && static_cast<std::uint32_t>(rowAtBytes(truncated)) != row) ++shortBefore;
    }
    EXPECT_GT(shortBefore, 2000) << "the table no longer shows the fault it guards against";
}

TEST(StreamPosition, PinnedRows) {
    struct Case {
        std::uint32_t row;
        std::uint64_t bytes;
        float shown;
    };
    // Row 120 (beat 10) was byte 682838, which reads as row 119.99988.
    const Case cases[] = {
        {0, 0, 0.0f},
        {1, 5692, 1.0002948f},
        {120, 682840, 120.00023f},
        {1920, 10925420, 1920.0001f},
        {24000, 136567744, 24000.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(timing::rowToStreamBytes(c.row), c.bytes) << c.row;
        EXPECT_FLOAT_EQ(timing::frameRow(static_cast<double>(c.bytes) / timing::bytesPerSecond), c.shown) << c.row;
        EXPECT_EQ(timing::frameRow(static_cast<double>(c.bytes) / timing::bytesPerSecond), rowAtBytes(c.bytes)) << c.row;
    }
}

TEST(StreamPosition, LargestRowsStayOnWholeFramesWithoutWrapping) {
    std::uint64_t previous = 0;
    for (std::uint32_t row : {16777215u, 16777216u, 16777217u, 0x7FFFFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
        const std::uint64_t bytes = timing::rowToStreamBytes(row);
        EXPECT_EQ(bytes % 4, 0u) << row;
        EXPECT_GT(bytes, previous) << row;
        // Within a few frames of the row's exact time (44100 / 31 frames a row).
        const double exact = static_cast<double>(row) * 176400.0 / 31.0;
        EXPECT_NEAR(static_cast<double>(bytes), exact, 16.0) << row;
        previous = bytes;
    }
}

}  // namespace
