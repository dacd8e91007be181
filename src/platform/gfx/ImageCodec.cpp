#include "platform/gfx/Image.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

// clang-format off
#include <jpeglib.h>
// clang-format on

// Images come from data archives and loose files: every byte is untrusted. Both decoders
// read only inside the given buffer, refuse declared sizes beyond the limits before
// reserving memory for them, and treat a truncated or damaged file as a failure rather
// than showing whatever part of it decoded.

namespace {

// --- PNG ----------------------------------------------------------------------------------

struct PngRead {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;
    char error[200] = {};
    std::vector<std::uint8_t>* pixels = nullptr;
    std::vector<png_bytep>* rows = nullptr;
};

void pngReadBytes(png_structp png, png_bytep out, png_size_t count) {
    auto* r = static_cast<PngRead*>(png_get_io_ptr(png));
    if (count > r->size - r->pos) png_error(png, "file is truncated");
    std::memcpy(out, r->data + r->pos, count);
    r->pos += count;
}

void pngFail(png_structp png, png_const_charp message) {
    auto* r = static_cast<PngRead*>(png_get_error_ptr(png));
    std::snprintf(r->error, sizeof r->error, "%s", message);
    png_longjmp(png, 1);
}

void pngWarn(png_structp, png_const_charp) {}

// Runs under setjmp: only C objects live in this frame.
bool pngDecode(png_structp png, png_infop info, PngRead& r, RgbaImage& out) {
    png_set_read_fn(png, &r, pngReadBytes);
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
    png_set_chunk_malloc_max(png, 16u << 20);
    png_read_info(png, info);
    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    if (width == 0 || height == 0 || std::size_t(width) * height > kMaxImagePixels) {
        std::snprintf(r.error, sizeof r.error, "image of %ux%u is too large", unsigned(width), unsigned(height));
        return false;
    }
    int colorType = png_get_color_type(png, info);
    bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    if (!(colorType & PNG_COLOR_MASK_ALPHA)) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t(width) * 4) {
        std::snprintf(r.error, sizeof r.error, "unsupported pixel layout");
        return false;
    }
    out.width = width;
    out.height = height;
    out.hasAlpha = alpha;
    r.pixels->assign(std::size_t(width) * height * 4, 0);
    r.rows->resize(height);
    for (png_uint_32 y = 0; y < height; ++y) (*r.rows)[y] = r.pixels->data() + std::size_t(y) * width * 4;
    png_read_image(png, r.rows->data());
    png_read_end(png, nullptr);
    return true;
}

// --- JPEG ---------------------------------------------------------------------------------

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char text[JMSG_LENGTH_MAX];
    bool warned;
};

void jpegFail(j_common_ptr info) {
    auto* e = reinterpret_cast<JpegError*>(info->err);
    info->err->format_message(info, e->text);
    std::longjmp(e->jump, 1);
}

void jpegMessage(j_common_ptr info, int level) {
    auto* e = reinterpret_cast<JpegError*>(info->err);
    // A warning means damaged data (premature end, corrupt entropy data): refuse the file.
    if (level < 0 && !e->warned) {
        e->warned = true;
        info->err->format_message(info, e->text);
    }
}

} // namespace

bool decodePng(const void* data, std::size_t size, RgbaImage& out, std::string& error) {
    if (!data || size < 8 || png_sig_cmp(static_cast<png_const_bytep>(data), 0, 8) != 0) {
        error = "not a PNG file";
        return false;
    }
    PngRead r;
    r.data = static_cast<const std::uint8_t*>(data);
    r.size = size;
    std::vector<std::uint8_t> pixels;
    std::vector<png_bytep> rows;
    r.pixels = &pixels;
    r.rows = &rows;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, pngFail, pngWarn);
    if (!png) {
        error = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    volatile bool ok = false;
    if (info && !setjmp(png_jmpbuf(png))) ok = pngDecode(png, info, r, out);
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (!ok) {
        error = r.error[0] ? r.error : "damaged PNG file";
        return false;
    }
    out.pixels = std::move(pixels);
    return true;
}

bool decodeJpeg(const void* data, std::size_t size, RgbaImage& out, std::string& error) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (!data || size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
        error = "not a JPEG file";
        return false;
    }
    std::vector<std::uint8_t> pixels;
    auto cinfo = std::make_unique<jpeg_decompress_struct>();
    auto err = std::make_unique<JpegError>();
    cinfo->err = jpeg_std_error(&err->mgr);
    err->mgr.error_exit = jpegFail;
    err->mgr.emit_message = jpegMessage;
    err->warned = false;
    err->text[0] = 0;
    volatile bool ok = false;
    if (!setjmp(err->jump)) {
        jpeg_create_decompress(cinfo.get());
        cinfo->mem->max_memory_to_use = 512L << 20;
        jpeg_mem_src(cinfo.get(), bytes, static_cast<unsigned long>(size));
        if (jpeg_read_header(cinfo.get(), TRUE) == JPEG_HEADER_OK) {
            const JDIMENSION w = cinfo->image_width, h = cinfo->image_height;
            if (w == 0 || h == 0 || w > kMaxImageSide || h > kMaxImageSide || std::size_t(w) * h > kMaxImagePixels) {
                std::snprintf(err->text, sizeof err->text, "image of %ux%u is too large", unsigned(w), unsigned(h));
            } else {
                cinfo->out_color_space = JCS_EXT_RGBA;
                jpeg_start_decompress(cinfo.get());
                pixels.resize(std::size_t(w) * h * 4);
                while (cinfo->output_scanline < h && !err->warned) {
                    JSAMPROW row = pixels.data() + std::size_t(cinfo->output_scanline) * w * 4;
                    jpeg_read_scanlines(cinfo.get(), &row, 1);
                }
                if (!err->warned) jpeg_finish_decompress(cinfo.get());
                ok = !err->warned;
                out.width = w;
                out.height = h;
            }
        }
    }
    jpeg_destroy_decompress(cinfo.get());
    if (!ok) {
        error = err->text[0] ? err->text : "damaged JPEG file";
        return false;
    }
    out.hasAlpha = false;
    out.pixels = std::move(pixels);
    return true;
}

bool decodeImage(const void* data, std::size_t size, RgbaImage& out, std::string& error) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (data && size >= 8 && png_sig_cmp(bytes, 0, 8) == 0) return decodePng(data, size, out, error);
    if (data && size >= 4 && bytes[0] == 0xFF && bytes[1] == 0xD8) return decodeJpeg(data, size, out, error);
    error = "neither a PNG nor a JPEG file";
    return false;
}

namespace {

struct PngWrite {
    char error[200] = {};
};

void pngWriteFail(png_structp png, png_const_charp message) {
    auto* w = static_cast<PngWrite*>(png_get_error_ptr(png));
    std::snprintf(w->error, sizeof w->error, "%s", message);
    png_longjmp(png, 1);
}

bool pngEncode(png_structp png, png_infop info, std::FILE* file, const RgbaImage& image, png_bytep* rows) {
    png_init_io(png, file);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

} // namespace

bool savePng(const RgbaImage& image, const std::string& path, std::string& error) {
    if (image.width == 0 || image.height == 0 || image.pixels.size() != std::size_t(image.width) * image.height * 4) {
        error = "empty image";
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    std::vector<png_bytep> rows(image.height);
    for (unsigned y = 0; y < image.height; ++y)
        rows[y] = const_cast<png_bytep>(image.pixels.data() + std::size_t(y) * image.width * 4);
    PngWrite w;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &w, pngWriteFail, pngWarn);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    volatile bool ok = false;
    if (png && info && !setjmp(png_jmpbuf(png))) ok = pngEncode(png, info, file, image, rows.data());
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    bool closed = std::fclose(file) == 0;
    if (!ok || !closed) {
        error = w.error[0] ? w.error : "write failed";
        std::remove(path.c_str());
        return false;
    }
    return true;
}
