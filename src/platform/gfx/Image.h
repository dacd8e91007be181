#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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

// Byte order of decoded pixels: R, G, B, A as in RgbaImage, or B, G, R, A as in textures.
enum class PixelOrder { Rgba, Bgra };

// An image file held in memory, decoded in two steps so that the pixels can go straight into
// memory sized from the header (a texture level, say): readHeader, then decode. Either step
// returns false, leaving an error text, for anything that is not a complete, well-formed
// image; the decoder is spent after a failure. The bytes must outlive the decoder.
class ImageDecoder {
public:
    // Which files are taken: PNG by its signature, JPEG by its start-of-image marker.
    enum class Accept { Png, Jpeg, Either };

    ImageDecoder(const void* data, std::size_t size, Accept accept = Accept::Either);
    ~ImageDecoder();
    ImageDecoder(const ImageDecoder&) = delete;
    ImageDecoder& operator=(const ImageDecoder&) = delete;

    // Reads the size and kind of the image; images beyond the size limits fail here.
    bool readHeader(std::string& error);
    unsigned width() const { return width_; }
    unsigned height() const { return height_; }
    // True when the file has an alpha channel (PNG with alpha or a transparent colour).
    bool hasAlpha() const { return hasAlpha_; }

    // After readHeader: the pixels, rows top first `pitch` bytes apart (at least width * 4),
    // 4 bytes a pixel in `order`, alpha 0xFF where the file has none. On failure the rows
    // may hold part of the image.
    bool decode(std::uint8_t* pixels, std::size_t pitch, PixelOrder order, std::string& error);

private:
    struct Png;
    struct Jpeg;
    bool fail(std::string& error, const char* text);

    const std::uint8_t* data_;
    std::size_t size_;
    Accept accept_;
    std::unique_ptr<Png> png_;
    std::unique_ptr<Jpeg> jpeg_;
    unsigned width_ = 0;
    unsigned height_ = 0;
    bool hasAlpha_ = false;
    bool spent_ = false;
    std::string sideError_;
};

// Whole-image decoders on top of ImageDecoder. They return false, leaving an error text, for
// anything that is not a complete, well-formed image of that kind.
bool decodePng(const void* data, std::size_t size, RgbaImage& out, std::string& error);
bool decodeJpeg(const void* data, std::size_t size, RgbaImage& out, std::string& error);
// PNG by its signature, JPEG by its start-of-image marker; anything else fails.
bool decodeImage(const void* data, std::size_t size, RgbaImage& out, std::string& error);

// Writes an RGBA PNG file; false with an error text on failure.
bool savePng(const RgbaImage& image, const std::string& path, std::string& error);
