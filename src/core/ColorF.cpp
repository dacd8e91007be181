/*
 * Packs a floating-point colour into A8R8G8B8, clamping each channel to 0..1 and sending NaN to 0.
 */
#include "core/ColorF.h"

std::uint32_t ColorF::toArgb() const {
    auto channel = [](float v) -> std::uint32_t {
        if (!(v > 0.0f)) return 0;  // below 0, exactly 0, and NaN
        if (v >= 1.0f) return 255;
        return static_cast<std::uint32_t>(v * 255.0f);
    };
    return channel(a) << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
}
