#include "core/Random.h"

// Each step is rounded to float in the written order; the show's swarm depends on it.

int Random::next() {
    // Wraps modulo 2^32: computed unsigned, where overflow is defined.
    const std::uint32_t s = static_cast<std::uint32_t>(seed) * 214013u + 2531011u;
    seed = static_cast<std::int32_t>(s);
    return static_cast<int>((s >> 16) & 0x7FFFu);
}

namespace {
// The float nearest to 1/32767.
constexpr float kInv32767 = 1.0f / 32767.0f;
}  // namespace

float Random::nextFloat(float max) {
    const float r = static_cast<float>(next());
    return (r * max) * kInv32767;
}

float Random::nextRange(float min, float max) {
    const float r = static_cast<float>(next());
    return min + ((r * (max - min)) * kInv32767);
}
