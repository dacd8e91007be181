/*
 * Checks ColorF::toArgb: each channel is clamped to 0..1, multiplied by 255 and truncated, then
 * packed with alpha in the high byte.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/ColorF.h"

namespace {

TEST(ColorF, ToArgbClampsAndTruncates) {
    struct Case {
        ColorF c;
        std::uint32_t argb;
    };
    // For example, 0.999 × 255 = 254.7 becomes 0xFE, alpha 0.5 gives 127.5 and so 0x7F, and a NaN
    // red channel becomes 0.
    const Case cases[] = {
        {{1.5f, -0.2f, 0.5f, 1.0f}, 0xFFFF007Fu},
        {{0.0f, 0.0f, 0.0f, 0.0f}, 0x00000000u},
        {{1.0f, 1.0f, 1.0f, 1.0f}, 0xFFFFFFFFu},
        {{0.999f, 0.004f, 0.003f, 0.5f}, 0x7FFE0100u},
        {{NAN, 2.0f, -1.0f, -0.0f}, 0x0000FF00u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.c.toArgb(), c.argb) << std::hex << c.argb;
    }
}

}  // namespace
