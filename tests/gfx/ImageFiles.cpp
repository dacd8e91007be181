/*
 * Builds small PNG and JPEG files entirely in memory and computes the checksum PNG chunks carry.
 * encodePng routes libpng's output through appendBytes into a vector and turns libpng's
 * longjmp-style errors into a C++ exception. encodeJpeg has libjpeg write into a heap buffer that
 * it grows itself, then copies that buffer into a vector and frees it. pngCrc works on its own and
 * needs no libpng state.
 */
#include "ImageFiles.h"

#include <png.h>

#include <cstdio>
#include <stdexcept>

#include <jpeglib.h>

namespace {

// libpng write callback: the io pointer is the vector that png_set_write_fn was given, and each
// chunk of output is appended to its end.
void appendBytes(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// Output goes straight into memory, so there is nothing to flush.
void flushNothing(png_structp) {}

} // namespace

std::vector<std::uint8_t> encodePng(unsigned width, unsigned height, int colorType,
                                    const std::vector<std::uint8_t>& samples, const std::vector<std::uint8_t>& palette,
                                    const std::vector<std::uint8_t>& alphas) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by longjmp back to this point. The structs are freed here and the
    // error is rethrown as an exception, so a failure never returns a partial file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("png encoding failed");
    }
    png_set_write_fn(png, &out, appendBytes, flushNothing);
    // The bit depth is fixed at 8 for every colour type.
    png_set_IHDR(png, info, width, height, 8, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> colors;
    // Only whole RGB triples are taken and any trailing bytes are dropped: 7 palette bytes give 2
    // colours.
    for (std::size_t i = 0; i + 2 < palette.size(); i += 3) colors.push_back({palette[i], palette[i + 1], palette[i + 2]});
    if (!colors.empty()) png_set_PLTE(png, info, colors.data(), int(colors.size()));
    if (!alphas.empty())
        png_set_tRNS(png, info, const_cast<png_bytep>(alphas.data()), int(alphas.size()), nullptr);
    png_write_info(png, info);
    // The row size comes from libpng for the header just written. samples must therefore hold at
    // least height times this many bytes.
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    for (unsigned y = 0; y < height; ++y) png_write_row(png, const_cast<png_bytep>(samples.data() + y * rowBytes));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<std::uint8_t> encodeJpeg(unsigned width, unsigned height, int components,
                                     const std::vector<std::uint8_t>& samples, int quality) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = width;
    c.image_height = height;
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < height) {
        // Row n starts at n * width * components. For example, row 2 of a 64-wide RGB image starts
        // at byte 384.
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + std::size_t(c.next_scanline) * width * components);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    // The bytes are copied out before the compressor is destroyed. The buffer that jpeg_mem_dest
    // allocated is then freed by hand.
    std::vector<std::uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&c);
    std::free(buffer);
    return out;
}

std::uint32_t pngCrc(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is xored in only then, with no branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}
