#pragma once

#include <optional>
#include <string>
#include <string_view>

// The size of the pictures a capture renders, written WxH ("1280x720").
struct FrameSize {
    unsigned width = 800;
    unsigned height = 600;

    // Reads WxH and checks that the show can be rendered at that size. Encoders want even
    // sides (4:2:0 colour halves both), so odd sizes are refused, never padded or scaled.
    static std::optional<FrameSize> parse(std::string_view text, std::string* error = nullptr);
};

// The one place that knows which sizes the device renders at: every size up to the image
// limit (the show's 800 x 600 space rasterised at that size, 4:3 centred with black bars).
bool canRenderAt(const FrameSize& size, std::string* error = nullptr);
