#include <gtest/gtest.h>

#include <vector>

#include "core/Random.h"

namespace {

struct SeedCase {
    int seed;
    std::vector<int> expected;
};

TEST(Random, NextSequencesFromTheShowsSeeds) {
    const SeedCase cases[] = {
        {1, {41, 18467, 6334, 26500, 19169}},
        {6, {58, 6673, 30119}},
        {9, {68, 6151, 18175}},
    };
    for (const auto& c : cases) {
        Random r;
        r.setSeed(c.seed);
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(r.next(), c.expected[i]) << "seed " << c.seed << " draw " << i;
        }
    }
}

TEST(Random, NextStaysInRangeAndWrapsTheSeed) {
    Random r(-1);  // the multiplication overflows at once
    for (int i = 0; i < 100000; ++i) {
        const int v = r.next();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 32767);
    }
}

TEST(Random, FloatDrawsAfterSeedSix) {
    Random r;
    r.setSeed(6);
    EXPECT_FLOAT_EQ(r.nextFloat(1.0f), 0.0017700735f);
    EXPECT_NEAR(r.nextRange(-1.0f, 1.0f), -0.5927f, 1e-4f);
    // Each float draw advanced the seed by exactly one step: the next integer is the third.
    EXPECT_EQ(r.next(), 30119);
}

TEST(Random, FloatDrawsRoundInSinglePrecisionOrder) {
    // r * max first, then * K: for seed 6 the first draw is 58 exactly.
    Random r(6);
    const float k = 1.0f / 32767.0f;
    const float max = 3.7f;
    const float expected = (58.0f * max) * k;
    EXPECT_EQ(r.nextFloat(max), expected);
    Random s(6);
    const float expectedRange = -2.5f + ((58.0f * (4.0f - -2.5f)) * k);
    EXPECT_EQ(s.nextRange(-2.5f, 4.0f), expectedRange);
}

TEST(Random, CopiesRunIndependently) {
    Random a(9);
    a.next();
    Random b = a;
    std::vector<int> fromA, fromB;
    for (int i = 0; i < 5; ++i) fromA.push_back(a.next());
    for (int i = 0; i < 5; ++i) fromB.push_back(b.next());
    EXPECT_EQ(fromA, fromB);
    EXPECT_EQ(fromA[0], 6151);
}

}  // namespace
