/*
 * Checks Quaternion's sign rule: a quaternion never keeps a negative w. The constructor flips all
 * four components when w < 0. The product is the Hamilton product followed by the same flip.
 * fromEuler returns w >= 0 for any angles. Quaternion::raw stores components as given, in x, y, z,
 * w order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/Quaternion.h"

namespace {

TEST(Quaternion, SignRuleOnConstruction) {
    // The first four fields are the constructor's arguments in w, x, y, z order. The last four are
    // the expected stored x, y, z, w.
    struct Case {
        float w, x, y, z;
        float ex, ey, ez, ew;
    };
    const Case cases[] = {
        {-0.5f, 0.1f, -0.2f, 0.3f, -0.1f, 0.2f, -0.3f, 0.5f},  // negative w flips all four
        {0.0f, -0.6f, 0.8f, 0.0f, -0.6f, 0.8f, 0.0f, 0.0f},    // w = 0 keeps its signs
        {0.5f, -0.1f, 0.2f, -0.3f, -0.1f, 0.2f, -0.3f, 0.5f},  // positive w unchanged
    };
    for (const auto& c : cases) {
        const Quaternion q(c.w, c.x, c.y, c.z);
        EXPECT_EQ(q.x, c.ex);
        EXPECT_EQ(q.y, c.ey);
        EXPECT_EQ(q.z, c.ez);
        EXPECT_EQ(q.w, c.ew);
    }
}

TEST(Quaternion, ProductIsHamiltonWithSignRule) {
    const Quaternion a = Quaternion::raw(0.1f, 0.2f, 0.3f, 0.9f);
    const Quaternion b = Quaternion::raw(-0.4f, 0.5f, 0.1f, 0.7f);
    // Neither operand nor the product has a negative w, so the plain Hamilton formulas apply.
    const Quaternion p = a * b;
    EXPECT_FLOAT_EQ(p.x, 0.9f * -0.4f + 0.1f * 0.7f + 0.2f * 0.1f - 0.3f * 0.5f);
    EXPECT_FLOAT_EQ(p.y, 0.9f * 0.5f - 0.1f * 0.1f + 0.2f * 0.7f + 0.3f * -0.4f);
    EXPECT_FLOAT_EQ(p.z, 0.9f * 0.1f + 0.1f * 0.5f - 0.2f * -0.4f + 0.3f * 0.7f);
    EXPECT_FLOAT_EQ(p.w, 0.9f * 0.7f - 0.1f * -0.4f - 0.2f * 0.5f - 0.3f * 0.1f);

    // Two half turns about X give w = -1 before the sign rule.
    const Quaternion half = Quaternion::raw(1.0f, 0.0f, 0.0f, 0.0f);
    // The raw product has w = 0 * 0 - 1 * 1 = -1, and the sign rule turns it into +1.
    const Quaternion full = half * half;
    EXPECT_EQ(full.w, 1.0f);
    EXPECT_EQ(full.x, 0.0f);
}

TEST(Quaternion, FromEulerKeepsWNonNegative) {
    const Quaternion zero = Quaternion::fromEuler({0, 0, 0});
    EXPECT_EQ(zero, Quaternion::raw(0, 0, 0, 1));

    const float twoPi = 2.0f * std::numbers::pi_v<float>;
    // A full turn about X must come back near w = +1, not as its negated twin near w = -1.
    const Quaternion turn = Quaternion::fromEuler({twoPi, 0, 0});
    EXPECT_GE(turn.w, 0.0f);
    EXPECT_NEAR(turn.w, 1.0f, 1e-6f);
    EXPECT_NEAR(turn.x, 0.0f, 1e-6f);

    // Steps of 0.37 from -7 give 38 angle triples, several of them beyond ±2π.
    for (float a = -7.0f; a < 7.0f; a += 0.37f) {
        const Quaternion q = Quaternion::fromEuler({a, a * 0.5f, -a});
        EXPECT_GE(q.w, 0.0f) << a;
    }
}

}  // namespace
