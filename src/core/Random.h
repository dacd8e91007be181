#pragma once

#include <cstdint>

// The show's seeded generator: a 32-bit linear congruential generator whose whole state is
// the seed, so copying a Random copies its sequence. Everything procedural in the show is
// drawn from it, in single precision.
struct Random {
    std::int32_t seed = 0;

    constexpr Random() = default;
    constexpr explicit Random(std::int32_t s) : seed(s) {}

    void setSeed(std::int32_t s) { seed = s; }
    // 0..32767.
    int next();
    // 0..max.
    float nextFloat(float max);
    // min..max; advances the seed by exactly one step.
    float nextRange(float min, float max);
};

static_assert(sizeof(Random) == 4, "Random holds nothing but its seed");
