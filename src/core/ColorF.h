#pragma once

#include <cstdint>

// A floating-point colour, nominally 0..1 per channel; laid out like the device's colour
// value so it copies into material and light records unchanged.
struct ColorF {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    bool operator==(const ColorF&) const = default;

    // Packed A8R8G8B8; each channel clamped to 0..1, scaled by 255 and truncated.
    std::uint32_t toArgb() const;
};

static_assert(sizeof(ColorF) == 16, "ColorF must match the device's colour value layout");
