/*
 * Parses a WIDTHxHEIGHT argument into a FrameSize, refusing it unless both sides are 16 to
 * kMaxImageSide pixels, even, and accepted by canRenderAt. Each failure fills the optional error
 * text through fail and returns nullopt. canRenderAt repeats the side limits, so a size that did
 * not come through parse gets the same check.
 */
#include "FrameSize.h"

#include "platform/gfx/Image.h"

namespace {

bool side(std::string_view text, unsigned& value) {
    // Five digits at most keep value within 99999, so the unsigned sum cannot wrap; the real
    // limits are checked afterwards.
    if (text.empty() || text.size() > 5) return false;
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + unsigned(c - '0');
    }
    return true;
}

bool fail(std::string* error, std::string_view text, const std::string& why) {
    if (error != nullptr) {
        std::string shown(text.substr(0, 32));
        if (text.size() > 32) shown += "...";
        *error = "bad size \"" + shown + "\": " + why;
    }
    return false;
}

}  // namespace

std::optional<FrameSize> FrameSize::parse(std::string_view text, std::string* error) {
    const auto x = text.find('x');
    FrameSize size;
    // Splits on the first 'x' only; an uppercase 'X' or a second 'x' leaves a non-digit in a side,
    // which fails.
    if (x == std::string_view::npos || !side(text.substr(0, x), size.width) || !side(text.substr(x + 1), size.height)) {
        fail(error, text, "write it as WIDTHxHEIGHT, e.g. 1280x720");
        return std::nullopt;
    }
    if (size.width < 16 || size.height < 16 || size.width > kMaxImageSide || size.height > kMaxImageSide) {
        fail(error, text, "each side must be 16 to " + std::to_string(kMaxImageSide) + " pixels");
        return std::nullopt;
    }
    // Example: 1281x720 passes the range check but fails here.
    if (size.width % 2 != 0 || size.height % 2 != 0) {
        fail(error, text, "width and height must be even (the video's colour planes are half size)");
        return std::nullopt;
    }
    // canRenderAt writes its own reason into why, which fail then wraps with the quoted input.
    std::string why;
    if (!canRenderAt(size, &why)) {
        fail(error, text, why);
        return std::nullopt;
    }
    return size;
}

bool canRenderAt(const FrameSize& size, std::string* error) {
    // The device rasterises the show's 800 x 600 space at any size up to the image limit,
    // 4:3 centred with black bars; parse has checked the sides already.
    if (size.width >= 16 && size.height >= 16 && size.width <= kMaxImageSide && size.height <= kMaxImageSide) return true;
    if (error != nullptr) *error = "each side must be 16 to " + std::to_string(kMaxImageSide) + " pixels";
    return false;
}
