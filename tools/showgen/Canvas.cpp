/*
 * Draws anti-aliased shapes into a grid of floating-point RGBA pixels and saves it as PNG or JPEG.
 * For every pixel in its bounding box, clipped to the canvas, each shape computes a signed
 * distance from the pixel centre to its outline. It turns that distance into coverage as 0.5 minus
 * the distance, so the edge falls half-way across a pixel. blend() mixes the colour in by that
 * coverage, while glow() brightens through add(). Values are not clamped while drawing; writePng()
 * and writeJpeg() clamp and round them to bytes, and throw a std::string on failure.
 */
#include "Canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include <jpeglib.h>
#include <png.h>

namespace {

float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

// Out-of-range values are clipped, then rounded: 0.5 becomes lround(127.5) = 128.
std::uint8_t toByte(float v) { return static_cast<std::uint8_t>(std::lround(clamp01(v) * 255.0f)); }

struct FileCloser {
    // The file is closed when the FilePtr goes out of scope, including when an encoder throws.
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

FilePtr openForWriting(const std::string& path) {
    FilePtr f(std::fopen(path.c_str(), "wb"));
    if (!f) throw std::string("cannot write " + path);
    return f;
}

// Signed distance from (x, y) to a rectangle with rounded corners: negative inside, zero on the
// outline. For the rectangle 0..10 with radius 2, the centre (5, 5) has hx = hy = 3, dx = dy = 0
// and inside = -3, giving -5, five units from every edge.
float roundRectDistance(float x, float y, float x0, float y0, float x1, float y1, float radius) {
    const float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
    const float hx = (x1 - x0) * 0.5f - radius, hy = (y1 - y0) * 0.5f - radius;
    const float dx = std::max(std::fabs(x - cx) - hx, 0.0f);
    const float dy = std::max(std::fabs(y - cy) - hy, 0.0f);
    // Nonzero only inside the rectangle shrunk by the radius, where it measures how deep the point
    // lies.
    const float inside = std::min(std::max(std::fabs(x - cx) - hx, std::fabs(y - cy) - hy), 0.0f);
    return std::sqrt(dx * dx + dy * dy) + inside - radius;
}

}  // namespace

Rgba mix(Rgba a, Rgba b, float t) {
    // t is not clamped, so values outside 0..1 extrapolate past a or b.
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Rgba hsv(float h, float s, float v, float a) {
    // Wraps the hue into [0, 1), so 1.25 and 0.25 give the same colour. Each sixth of the range is
    // one sector, and % 6 puts a product that rounds up to 6 into sector 0.
    h = h - std::floor(h);
    const float f = h * 6.0f;
    const int i = static_cast<int>(f) % 6;
    const float p = v * (1 - s), q = v * (1 - s * (f - std::floor(f))), t = v * (1 - s * (1 - (f - std::floor(f))));
    // With h = 0.25 and s = v = 1: f = 1.5, sector 1, q = 0.5 and p = 0, giving (0.5, 1, 0).
    switch (i) {
        case 0: return {v, t, p, a};
        case 1: return {q, v, p, a};
        case 2: return {p, v, t, a};
        case 3: return {p, q, v, a};
        case 4: return {t, p, v, a};
        default: return {v, p, q, a};
    }
}

Canvas::Canvas(int width, int height, Rgba fill)
    : w_(width), h_(height), px_(static_cast<std::size_t>(width) * height, fill) {}

void Canvas::blend(int x, int y, Rgba c, float k) {
    // Points outside the canvas are ignored, so shapes may extend past the edges.
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    // The colour's own alpha scales the coverage; a fully transparent colour changes nothing.
    k = clamp01(k) * c.a;
    if (k <= 0) return;
    Rgba& d = at(x, y);
    d.r += (c.r - d.r) * k;
    d.g += (c.g - d.g) * k;
    d.b += (c.b - d.b) * k;
    // Alpha moves toward 1 by the same amount: two half-coverage blends onto alpha 0 give 0.5,
    // then 0.75.
    d.a += (1.0f - d.a) * k;
}

void Canvas::add(int x, int y, Rgba c, float k) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    Rgba& d = at(x, y);
    // Light is added with no upper clamp and alpha is left as it is; values above 1 are cut only
    // when the canvas is written.
    d.r += c.r * k;
    d.g += c.g * k;
    d.b += c.b * k;
}

void Canvas::verticalGradient(Rgba top, Rgba bottom) {
    for (int y = 0; y < h_; ++y) {
        // A one-row canvas gets the top colour alone, which also avoids dividing by zero.
        const Rgba c = mix(top, bottom, h_ > 1 ? static_cast<float>(y) / (h_ - 1) : 0.0f);
        for (int x = 0; x < w_; ++x) at(x, y) = c;
    }
}

void Canvas::fillCircle(float cx, float cy, float r, Rgba c, float softness) {
    // The box reaches softness + 1 beyond the radius, past the point where coverage falls to zero.
    const int x0 = std::max(0, static_cast<int>(cx - r - softness - 1)), x1 = std::min(w_ - 1, static_cast<int>(cx + r + softness + 1));
    const int y0 = std::max(0, static_cast<int>(cy - r - softness - 1)), y1 = std::min(h_ - 1, static_cast<int>(cy + r + softness + 1));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy) - r;
            // Coverage is half at the radius and runs linearly from full at r - softness/2 to none
            // at r + softness/2.
            blend(x, y, c, 0.5f - d / softness);
        }
}

void Canvas::glow(float cx, float cy, float r, Rgba c, float strength) {
    const int x0 = std::max(0, static_cast<int>(cx - r)), x1 = std::min(w_ - 1, static_cast<int>(cx + r));
    const int y0 = std::max(0, static_cast<int>(cy - r)), y1 = std::min(h_ - 1, static_cast<int>(cy + r));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const float t = 1.0f - std::hypot(x + 0.5f - cx, y + 0.5f - cy) / r;
            // Falls off with the square of the distance: full strength at the centre, a quarter at
            // half the radius, none at r.
            if (t > 0) add(x, y, c, strength * t * t);
        }
}

void Canvas::fillRoundRect(float x0, float y0, float x1, float y1, float radius, Rgba c) {
    for (int y = std::max(0, static_cast<int>(y0) - 1); y <= std::min(h_ - 1, static_cast<int>(y1) + 1); ++y)
        for (int x = std::max(0, static_cast<int>(x0) - 1); x <= std::min(w_ - 1, static_cast<int>(x1) + 1); ++x)
            blend(x, y, c, 0.5f - roundRectDistance(x + 0.5f, y + 0.5f, x0, y0, x1, y1, radius));
}

void Canvas::cutRoundRect(float x0, float y0, float x1, float y1, float radius, float a) {
    for (int y = std::max(0, static_cast<int>(y0) - 1); y <= std::min(h_ - 1, static_cast<int>(y1) + 1); ++y)
        for (int x = std::max(0, static_cast<int>(x0) - 1); x <= std::min(w_ - 1, static_cast<int>(x1) + 1); ++x) {
            const float k = clamp01(0.5f - roundRectDistance(x + 0.5f, y + 0.5f, x0, y0, x1, y1, radius));
            Rgba& d = at(x, y);
            // Only alpha moves toward `a`, by the shape's coverage, and colour is untouched. With
            // a = 0 this makes the shape transparent in a PNG written with alpha.
            d.a += (a - d.a) * k;
        }
}

void Canvas::ring(float cx, float cy, float r, float thickness, Rgba c) {
    const float reach = r + thickness + 2;
    for (int y = std::max(0, static_cast<int>(cy - reach)); y <= std::min(h_ - 1, static_cast<int>(cy + reach)); ++y)
        for (int x = std::max(0, static_cast<int>(cx - reach)); x <= std::min(w_ - 1, static_cast<int>(cx + reach)); ++x) {
            // Distance to the circle of radius r, less half the thickness: the band is centred on
            // r, thickness/2 on each side.
            const float d = std::fabs(std::hypot(x + 0.5f - cx, y + 0.5f - cy) - r) - thickness * 0.5f;
            blend(x, y, c, 0.5f - d);
        }
}

void Canvas::line(float x0, float y0, float x1, float y1, float thickness, Rgba c) {
    const float reach = thickness + 2;
    const float dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    for (int y = std::max(0, static_cast<int>(std::min(y0, y1) - reach)); y <= std::min(h_ - 1, static_cast<int>(std::max(y0, y1) + reach)); ++y)
        for (int x = std::max(0, static_cast<int>(std::min(x0, x1) - reach)); x <= std::min(w_ - 1, static_cast<int>(std::max(x0, x1) + reach)); ++x) {
            const float px = x + 0.5f - x0, py = y + 0.5f - y0;
            // Projecting onto the segment and clamping t to 0..1 gives round ends. When both end
            // points are the same, t is 0 and the line becomes a dot.
            const float t = len2 > 0 ? clamp01((px * dx + py * dy) / len2) : 0.0f;
            const float d = std::hypot(px - t * dx, py - t * dy) - thickness * 0.5f;
            blend(x, y, c, 0.5f - d);
        }
}

void Canvas::fillTriangle(float x0, float y0, float x1, float y1, float x2, float y2, Rgba c) {
    // Coverage from the signed distance to the nearest edge, whichever way the corners turn.
    const float area = (x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0);
    // Multiplying by the winding's sign makes the edge distances positive inside, whether the
    // corners turn clockwise or counter-clockwise.
    const float sign = area < 0 ? -1.0f : 1.0f;
    const float xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
    for (int y = std::max(0, static_cast<int>(std::min({y0, y1, y2})) - 1); y <= std::min(h_ - 1, static_cast<int>(std::max({y0, y1, y2})) + 1); ++y)
        for (int x = std::max(0, static_cast<int>(std::min({x0, x1, x2})) - 1); x <= std::min(w_ - 1, static_cast<int>(std::max({x0, x1, x2})) + 1); ++x) {
            float inside = 1e9f;
            for (int e = 0; e < 3; ++e) {
                const float ax = xs[e], ay = ys[e], bx = xs[(e + 1) % 3], by = ys[(e + 1) % 3];
                const float len = std::hypot(bx - ax, by - ay);
                const float d = sign * ((bx - ax) * (y + 0.5f - ay) - (by - ay) * (x + 0.5f - ax)) / len;
                // A pixel is only as far inside as its nearest edge; outside any edge the minimum
                // is negative, and coverage reaches zero half a pixel out.
                inside = std::min(inside, d);
            }
            blend(x, y, c, 0.5f + inside);
        }
}

void Canvas::vignette(float strength) {
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x) {
            const float u = (x + 0.5f) / w_ - 0.5f, v = (y + 0.5f) / h_ - 0.5f;
            // Darkens with the squared distance from the centre: k is 1 at the centre and 1 -
            // strength at the corners, where u*u + v*v = 0.5. Alpha is unchanged.
            const float k = 1.0f - strength * (u * u + v * v) * 2.0f;
            Rgba& d = at(x, y);
            d.r *= k;
            d.g *= k;
            d.b *= k;
        }
}

void Canvas::boxBlur(int radius) {
    if (radius <= 0) return;
    std::vector<Rgba> tmp(px_.size());
    // A horizontal pass, then a vertical one, each over a window of 2 * radius + 1 pixels;
    // together they average a square.
    for (int pass = 0; pass < 2; ++pass) {
        const bool horizontal = pass == 0;
        const int n = horizontal ? w_ : h_, lines = horizontal ? h_ : w_;
        for (int l = 0; l < lines; ++l) {
            for (int i = 0; i < n; ++i) {
                Rgba s{0, 0, 0, 0};
                int count = 0;
                // Near the edges the window is cut to the canvas and count shrinks with it, so
                // edge pixels average fewer neighbours instead of darkening.
                for (int k = std::max(0, i - radius); k <= std::min(n - 1, i + radius); ++k, ++count) {
                    const Rgba& p = horizontal ? at(k, l) : at(l, k);
                    s.r += p.r;
                    s.g += p.g;
                    s.b += p.b;
                    s.a += p.a;
                }
                const float inv = 1.0f / count;
                tmp[horizontal ? static_cast<std::size_t>(l) * w_ + i : static_cast<std::size_t>(i) * w_ + l] = {s.r * inv, s.g * inv, s.b * inv, s.a * inv};
            }
        }
        // After the first swap the vertical pass reads the horizontal result, and `tmp` holds the
        // old pixels, every one overwritten. The second swap leaves the final result in px_.
        px_.swap(tmp);
    }
}

Canvas Canvas::resized(int width, int height) const {
    Canvas out(width, height);
    const float sx = static_cast<float>(w_) / width, sy = static_cast<float>(h_) / height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Rgba s{0, 0, 0, 0};
            float weight = 0;
            // Footprint of the target pixel in source space, at least one source pixel wide.
            const float fx0 = x * sx, fx1 = std::max((x + 1) * sx, fx0 + 1.0f);
            const float fy0 = y * sy, fy1 = std::max((y + 1) * sy, fy0 + 1.0f);
            // When enlarging, the one-pixel footprint is shifted to centre it on the target pixel.
            // For 2x, sx = 0.5 and ox = 0.25, so target x covers source [0.5x - 0.25, 0.5x + 0.75]
            // and blends the two nearest source pixels. When shrinking by 2 there is no shift, and
            // each target pixel averages a 2x2 block.
            const float ox = (sx < 1 ? 0.5f - 0.5f * sx : 0.0f), oy = (sy < 1 ? 0.5f - 0.5f * sy : 0.0f);
            for (int j = static_cast<int>(fy0 - oy); j < static_cast<int>(std::ceil(fy1 - oy)); ++j)
                for (int i = static_cast<int>(fx0 - ox); i < static_cast<int>(std::ceil(fx1 - ox)); ++i) {
                    // Each source pixel is weighted by its overlap with the footprint, so partly
                    // covered pixels count in proportion.
                    const float wx = std::min(fx1 - ox, i + 1.0f) - std::max(fx0 - ox, static_cast<float>(i));
                    const float wy = std::min(fy1 - oy, j + 1.0f) - std::max(fy0 - oy, static_cast<float>(j));
                    if (wx <= 0 || wy <= 0) continue;
                    // Footprints that reach past the border reuse the edge pixels.
                    const Rgba& p = at(std::clamp(i, 0, w_ - 1), std::clamp(j, 0, h_ - 1));
                    const float k = wx * wy;
                    s.r += p.r * k;
                    s.g += p.g * k;
                    s.b += p.b * k;
                    s.a += p.a * k;
                    weight += k;
                }
            out.at(x, y) = {s.r / weight, s.g / weight, s.b / weight, s.a / weight};
        }
    return out;
}

// libpng reports errors by longjmp, so the encoder keeps only plain locals.
static bool encodePng(std::FILE* f, const png_byte* pixels, int w, int h, int channels) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // setjmp returns nonzero when libpng reports an error from a later call; control then comes
    // back here to free the structures and fail.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
                 channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Asks zlib for its highest compression level.
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    // Rows are w * channels bytes apart in the packed buffer built by writePng().
    for (int y = 0; y < h; ++y) png_write_row(png, pixels + static_cast<std::size_t>(y) * w * channels);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

void Canvas::writePng(const std::string& path, bool withAlpha) const {
    const int channels = withAlpha ? 4 : 3;
    std::vector<png_byte> bytes(static_cast<std::size_t>(w_) * h_ * channels);
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x) {
            const Rgba& p = at(x, y);
            png_byte* o = &bytes[(static_cast<std::size_t>(y) * w_ + x) * channels];
            o[0] = toByte(p.r);
            o[1] = toByte(p.g);
            o[2] = toByte(p.b);
            // Without alpha the image is written as RGB and the alpha channel is dropped.
            if (withAlpha) o[3] = toByte(p.a);
        }
    FilePtr f = openForWriting(path);
    if (!encodePng(f.get(), bytes.data(), w_, h_, channels)) throw std::string("cannot encode " + path);
}

void Canvas::writeJpeg(const std::string& path, int quality) const {
    FilePtr f = openForWriting(path);
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f.get());
    cinfo.image_width = static_cast<JDIMENSION>(w_);
    cinfo.image_height = static_cast<JDIMENSION>(h_);
    // JPEG is written with red, green and blue only; alpha is dropped.
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // TRUE forces baseline-compatible quantisation tables.
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(w_) * 3);
    // Each scanline is converted into one reused row buffer just before libjpeg takes it.
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < w_; ++x) {
            const Rgba& p = at(x, y);
            row[static_cast<std::size_t>(x) * 3 + 0] = toByte(p.r);
            row[static_cast<std::size_t>(x) * 3 + 1] = toByte(p.g);
            row[static_cast<std::size_t>(x) * 3 + 2] = toByte(p.b);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
}
