/*
 * Decodes PNG images (through libpng) and JPEG images (through libjpeg) held in memory into
 * caller-provided rows of 4-byte pixels, and writes RGBA PNG files. ImageDecoder reads the
 * signature in readHeader, builds a Png or Jpeg state holding the library objects, and reads the
 * size from it. decode then reuses that state to write pixels at the caller's pitch. Both
 * libraries report errors by longjmp, so every library call runs below a setjmp inside Png or
 * Jpeg, and error texts go into fixed C buffers that outlive the jump. decodeWhole wraps the two
 * steps for the RgbaImage functions, and savePng writes through a separate libpng write struct.
 */
#include "platform/gfx/Image.h"

#include <png.h>

#include <algorithm>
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
    // Read cursor over the caller's buffer; pngReadBytes keeps pos from ever passing size.
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;
    // A plain array rather than a string, because it is filled just before a longjmp and read
    // after it; an empty first byte means no message was captured.
    char error[200] = {};
};

void pngReadBytes(png_structp png, png_bytep out, png_size_t count) {
    auto* r = static_cast<PngRead*>(png_get_io_ptr(png));
    // pos never exceeds size, so size - pos cannot wrap; png_error calls pngFail, which jumps out,
    // so nothing past the buffer is copied.
    if (count > r->size - r->pos) png_error(png, "file is truncated");
    std::memcpy(out, r->data + r->pos, count);
    r->pos += count;
}

void pngFail(png_structp png, png_const_charp message) {
    auto* r = static_cast<PngRead*>(png_get_error_ptr(png));
    std::snprintf(r->error, sizeof r->error, "%s", message);
    // Jumps back to the setjmp in Png::header or Png::pixels, which then returns false.
    png_longjmp(png, 1);
}

// Warnings are dropped; only errors end a decode.
void pngWarn(png_structp, png_const_charp) {}

// These two run under setjmp: only C objects live in their frames.
bool pngHeader(png_structp png, png_infop info, PngRead& r, unsigned* width, unsigned* height, bool* alpha) {
    png_set_read_fn(png, &r, pngReadBytes);
    // libpng then rejects an IHDR whose width or height exceeds 8192, and refuses to buffer any
    // chunk over 16 MiB.
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
    png_set_chunk_malloc_max(png, 16u << 20);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    // Zero sides fail as well, so callers never size a zero-byte buffer.
    if (w == 0 || h == 0 || std::size_t(w) * h > kMaxImagePixels) {
        std::snprintf(r.error, sizeof r.error, "image of %ux%u is too large", unsigned(w), unsigned(h));
        return false;
    }
    *width = w;
    *height = h;
    *alpha = (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    return true;
}

bool pngPixels(png_structp png, png_infop info, PngRead& r, png_bytep* rows, bool bgr) {
    const int colorType = png_get_color_type(png, info);
    // After these transforms the rows come out as 8-bit channels: palettes and low-bit grey
    // expand, 16-bit samples drop to 8, grey is copied into three colours, and a 0xFF alpha is
    // appended after the colours when the colour type lacks one.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    if (bgr) png_set_bgr(png);
    if (!(colorType & PNG_COLOR_MASK_ALPHA)) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    // Lets png_read_image run all interlace passes over the same rows.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Each caller row is only known to hold width * 4 bytes, so any other layout fails before a
    // single pixel is written.
    if (png_get_rowbytes(png, info) != std::size_t(png_get_image_width(png, info)) * 4) {
        std::snprintf(r.error, sizeof r.error, "unsupported pixel layout");
        return false;
    }
    png_read_image(png, rows);
    // Reads the chunks after the image data, so a file cut off after its pixels still fails
    // through pngReadBytes.
    png_read_end(png, nullptr);
    return true;
}

// --- JPEG ---------------------------------------------------------------------------------

struct JpegError {
    // First member, so the jpeg_error_mgr pointer that libjpeg hands back can be cast to the whole
    // JpegError.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char text[JMSG_LENGTH_MAX];
    // Set by the first warning; once it is set, decoding stops and the decode fails.
    bool warned;
};

void jpegFail(j_common_ptr info) {
    auto* e = reinterpret_cast<JpegError*>(info->err);
    info->err->format_message(info, e->text);
    // Replaces libjpeg's default error_exit, which would end the process; the text is formatted
    // before the jump because nothing runs after it.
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

bool isPng(const std::uint8_t* bytes, std::size_t size) {
    return bytes != nullptr && size >= 8 && png_sig_cmp(bytes, 0, 8) == 0;
}

bool isJpeg(const std::uint8_t* bytes, std::size_t size) {
    // Checks only the FF D8 start-of-image marker; everything after it is left to libjpeg.
    return bytes != nullptr && size >= 4 && bytes[0] == 0xFF && bytes[1] == 0xD8;
}

} // namespace

struct ImageDecoder::Png {
    PngRead read;
    png_structp png = nullptr;
    png_infop info = nullptr;

    ~Png() {
        // info is destroyed only when it was created; png is null when creation failed.
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }

    // The setjmp frames: nothing in them changes between setjmp and a longjmp back.
    bool header(unsigned* width, unsigned* height, bool* alpha) {
        // A longjmp from pngFail lands here with a nonzero value, and the error text is then in
        // read.error.
        if (setjmp(png_jmpbuf(png))) return false;
        return pngHeader(png, info, read, width, height, alpha);
    }
    bool pixels(png_bytep* rows, bool bgr) {
        if (setjmp(png_jmpbuf(png))) return false;
        return pngPixels(png, info, read, rows, bgr);
    }
};

struct ImageDecoder::Jpeg {
    jpeg_decompress_struct cinfo;
    JpegError err;

    // The struct starts zeroed, so destroying it is safe whether or not it was created.
    ~Jpeg() { jpeg_destroy_decompress(&cinfo); }

    bool header(const std::uint8_t* data, std::size_t size) {
        // The handlers are installed before setjmp and before jpeg_create_decompress, so even a
        // failure during creation jumps back here.
        cinfo.err = jpeg_std_error(&err.mgr);
        err.mgr.error_exit = jpegFail;
        err.mgr.emit_message = jpegMessage;
        err.warned = false;
        err.text[0] = 0;
        if (setjmp(err.jump)) return false;
        jpeg_create_decompress(&cinfo);
        // Caps what libjpeg's memory manager may allocate for one image at 512 MiB.
        cinfo.mem->max_memory_to_use = 512L << 20;
        jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
        // TRUE makes a tables-only stream an error; a warning while the header is read also
        // refuses the file.
        if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK || err.warned) return false;
        const JDIMENSION w = cinfo.image_width, h = cinfo.image_height;
        // Both sides and the pixel count are checked here; for example, 9000 x 100 fails on its
        // width.
        if (w == 0 || h == 0 || w > kMaxImageSide || h > kMaxImageSide || std::size_t(w) * h > kMaxImagePixels) {
            std::snprintf(err.text, sizeof err.text, "image of %ux%u is too large", unsigned(w), unsigned(h));
            return false;
        }
        return true;
    }

    bool pixels(std::uint8_t* first, std::size_t pitch, bool bgr) {
        if (setjmp(err.jump)) return false;
        // The extended colour spaces write four bytes a pixel with alpha 0xFF, in the order that
        // decode asked for.
        cinfo.out_color_space = bgr ? JCS_EXT_BGRA : JCS_EXT_RGBA;
        jpeg_start_decompress(&cinfo);
        // No scaling was requested, so the output must match the header size with 4 components, or
        // rows sized from the header would be too small.
        if (cinfo.output_width != cinfo.image_width || cinfo.output_height != cinfo.image_height ||
            cinfo.output_components != 4) {
            std::snprintf(err.text, sizeof err.text, "unsupported pixel layout");
            return false;
        }
        // Several rows a call, so the decoder can write them in place rather than through a
        // row buffer of its own.
        JSAMPROW rows[16];
        while (cinfo.output_scanline < cinfo.output_height && !err.warned) {
            const JDIMENSION at = cinfo.output_scanline;
            // Fewer than 16 rows may remain: a 40-row image asks for 16, 16, then 8. A call may
            // return fewer rows, and output_scanline makes the next request start where it
            // stopped.
            const JDIMENSION count = std::min<JDIMENSION>(16, cinfo.output_height - at);
            for (JDIMENSION k = 0; k < count; ++k) rows[k] = first + std::size_t(at + k) * pitch;
            jpeg_read_scanlines(&cinfo, rows, count);
        }
        if (err.warned) return false;
        jpeg_finish_decompress(&cinfo);
        // jpeg_finish_decompress can still warn about damaged trailing data.
        return !err.warned;
    }
};

ImageDecoder::ImageDecoder(const void* data, std::size_t size, Accept accept)
    : data_(static_cast<const std::uint8_t*>(data)), size_(size), accept_(accept) {}

ImageDecoder::~ImageDecoder() = default;

bool ImageDecoder::fail(std::string& error, const char* text) {
    error = text;
    spent_ = true;
    return false;
}

bool ImageDecoder::readHeader(std::string& error) {
    // A decoder reads its header only once, and never after a failure.
    if (spent_ || png_ || jpeg_) return fail(error, "image header already read");
    // With Accept::Either the PNG signature is checked first, and JPEG only when it is absent.
    const bool png = accept_ != Accept::Jpeg && isPng(data_, size_);
    const bool jpeg = !png && accept_ != Accept::Png && isJpeg(data_, size_);
    if (!png && !jpeg)
        return fail(error, accept_ == Accept::Png    ? "not a PNG file"
                           : accept_ == Accept::Jpeg ? "not a JPEG file"
                                                     : "neither a PNG nor a JPEG file");
    if (png) {
        // libpng reports a side over its user limit only as "Invalid IHDR data": say it here.
        if (size_ >= 24 && std::memcmp(data_ + 12, "IHDR", 4) == 0) {
            auto be32 = [this](std::size_t at) {
                return std::uint32_t(data_[at]) << 24 | std::uint32_t(data_[at + 1]) << 16 |
                       std::uint32_t(data_[at + 2]) << 8 | data_[at + 3];
            };
            // The 8-byte signature and the IHDR length come first, so the chunk type sits at
            // offset 12 and the big-endian width and height at 16 and 20. A width of 10000 fails
            // here with its size in the text.
            const std::uint32_t w = be32(16), h = be32(20);
            if (w > kMaxImageSide || h > kMaxImageSide) {
                sideError_ = "image of " + std::to_string(w) + "x" + std::to_string(h) + " is larger than " +
                             std::to_string(kMaxImageSide) + " pixels a side";
                return fail(error, sideError_.c_str());
            }
        }
        png_ = std::make_unique<Png>();
        png_->read.data = data_;
        png_->read.size = size_;
        // &png_->read becomes the error pointer that pngFail writes into; the read callback is set
        // later in pngHeader.
        png_->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &png_->read, pngFail, pngWarn);
        if (!png_->png) return fail(error, "out of memory");
        png_->info = png_create_info_struct(png_->png);
        if (!png_->info || !png_->header(&width_, &height_, &hasAlpha_))
            return fail(error, png_->read.error[0] ? png_->read.error : "damaged PNG file");
        return true;
    }
    jpeg_ = std::make_unique<Jpeg>();
    if (!jpeg_->header(data_, size_)) return fail(error, jpeg_->err.text[0] ? jpeg_->err.text : "damaged JPEG file");
    width_ = jpeg_->cinfo.image_width;
    height_ = jpeg_->cinfo.image_height;
    // JPEG files are always reported without alpha.
    hasAlpha_ = false;
    return true;
}

bool ImageDecoder::decode(std::uint8_t* pixels, std::size_t pitch, PixelOrder order, std::string& error) {
    if (spent_ || (!png_ && !jpeg_)) return fail(error, "no image header read");
    // The pitch must fit a whole row of 4-byte pixels.
    if (pixels == nullptr || pitch < std::size_t(width_) * 4) return fail(error, "no room for the pixels");
    spent_ = true;  // one decode a file
    const bool bgr = order == PixelOrder::Bgra;
    if (png_) {
        // The row pointers live in this frame, above the setjmp in Png::pixels, so a longjmp does
        // not skip their destructor.
        std::vector<png_bytep> rows(height_);
        for (unsigned y = 0; y < height_; ++y) rows[y] = pixels + std::size_t(y) * pitch;
        if (png_->pixels(rows.data(), bgr)) return true;
        // error is set directly here because spent_ is already true.
        error = png_->read.error[0] ? png_->read.error : "damaged PNG file";
        return false;
    }
    if (jpeg_->pixels(pixels, pitch, bgr)) return true;
    error = jpeg_->err.text[0] ? jpeg_->err.text : "damaged JPEG file";
    return false;
}

namespace {

bool decodeWhole(const void* data, std::size_t size, ImageDecoder::Accept accept, RgbaImage& out,
                 std::string& error) {
    ImageDecoder decoder(data, size, accept);
    if (!decoder.readHeader(error)) return false;
    // The header checks keep width * height within kMaxImagePixels before this buffer is sized.
    std::vector<std::uint8_t> pixels(std::size_t(decoder.width()) * decoder.height() * 4);
    if (!decoder.decode(pixels.data(), std::size_t(decoder.width()) * 4, PixelOrder::Rgba, error)) return false;
    // out is changed only after a full decode, so a failure leaves it as it was.
    out.width = decoder.width();
    out.height = decoder.height();
    out.hasAlpha = decoder.hasAlpha();
    out.pixels = std::move(pixels);
    return true;
}

} // namespace

bool decodePng(const void* data, std::size_t size, RgbaImage& out, std::string& error) {
    return decodeWhole(data, size, ImageDecoder::Accept::Png, out, error);
}

bool decodeJpeg(const void* data, std::size_t size, RgbaImage& out, std::string& error) {
    return decodeWhole(data, size, ImageDecoder::Accept::Jpeg, out, error);
}

bool decodeImage(const void* data, std::size_t size, RgbaImage& out, std::string& error) {
    return decodeWhole(data, size, ImageDecoder::Accept::Either, out, error);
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
    // libpng writes through stdio to the file that is already open.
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
    // Pixels whose size is not width * height * 4 are refused, because rows are taken from them
    // without further checks.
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
    // volatile because it is changed after setjmp and read after a possible longjmp.
    volatile bool ok = false;
    if (png && info && !setjmp(png_jmpbuf(png))) ok = pngEncode(png, info, file, image, rows.data());
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    // fclose can flush buffered data, so its failure also counts as a failed write.
    bool closed = std::fclose(file) == 0;
    if (!ok || !closed) {
        error = w.error[0] ? w.error : "write failed";
        // A partial file is removed so that no damaged PNG is left behind.
        std::remove(path.c_str());
        return false;
    }
    return true;
}
