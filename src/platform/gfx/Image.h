#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// An 8-bit RGBA picture, rows top first.
struct RgbaImage {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<std::uint8_t> pixels;
    // True when the source had an alpha channel (PNG with alpha or a transparent colour).
    bool hasAlpha = false;

    const std::uint8_t* at(unsigned x, unsigned y) const { return &pixels[(std::size_t(y) * width + x) * 4]; }
};

// Largest width or height a decoded image may have, and the most pixels: hostile headers
// that declare more fail before any memory is reserved for them.
constexpr unsigned kMaxImageSide = 8192;
constexpr std::size_t kMaxImagePixels = std::size_t(8192) * 8192;

// Decoders for files held in memory. They return false, leaving an error text, for
// anything that is not a complete, well-formed image of that kind.
bool decodePng(const void* data, std::size_t size, RgbaImage& out, std::string& error);
bool decodeJpeg(const void* data, std::size_t size, RgbaImage& out, std::string& error);
// PNG by its signature, JPEG by its start-of-image marker; anything else fails.
bool decodeImage(const void* data, std::size_t size, RgbaImage& out, std::string& error);

// Writes an RGBA PNG file; false with an error text on failure.
bool savePng(const RgbaImage& image, const std::string& path, std::string& error);
