#pragma once

#include <cmath>
#include <cstdint>

// Deterministic hashing noise for the generated pictures: the same seed gives the same picture
// on every run and every machine.
inline std::uint32_t hash32(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// Uniform in 0..1 from integer lattice coordinates and a seed.
inline float hashUnit(int x, int y, std::uint32_t seed) {
    return static_cast<float>(hash32(static_cast<std::uint32_t>(x) * 73856093U ^ static_cast<std::uint32_t>(y) * 19349663U ^ hash32(seed)) >> 8) / 16777216.0f;
}

// Smooth value noise in 0..1.
inline float valueNoise(float x, float y, std::uint32_t seed) {
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    float tx = x - fx, ty = y - fy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    const float a = hashUnit(ix, iy, seed), b = hashUnit(ix + 1, iy, seed);
    const float c = hashUnit(ix, iy + 1, seed), d = hashUnit(ix + 1, iy + 1, seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Fractal sum of value noise, roughly 0..1.
inline float fbm(float x, float y, std::uint32_t seed, int octaves = 4) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += valueNoise(x, y, seed + static_cast<std::uint32_t>(i) * 101U) * amp;
        norm += amp;
        x *= 2.03f;
        y *= 2.03f;
        amp *= 0.5f;
    }
    return sum / norm;
}

// A small sequential generator for choosing layout parameters.
class Sequence {
public:
    explicit Sequence(std::uint32_t seed) : state_(seed) {}
    float unit() { return static_cast<float>(hash32(state_++ * 0x9e3779b9U + 0x632be5abU) >> 8) / 16777216.0f; }
    float range(float lo, float hi) { return lo + (hi - lo) * unit(); }
    int below(int n) { return static_cast<int>(unit() * static_cast<float>(n)) % n; }

private:
    std::uint32_t state_;
};
