/*
 * Wraps one FreeType library handle and one font face behind a private struct, opened together by
 * the constructor and released together by the destructor. measure and draw walk the text byte by
 * byte: each byte is looked up as one character code, kerning is added between neighbouring
 * glyphs, and a pen advances in FreeType's 26.6 fixed point, which is 1/64 pixel. Every call sets
 * the face's size first, because the size stays on the face between calls. drawCentred measures
 * the line, adds the letter spacing, then draws it from half that width left of the centre.
 */
#include "TextRenderer.h"

#include <cmath>

#include <ft2build.h>
#include FT_FREETYPE_H

struct TextRenderer::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    void setSize(float pixelSize) const {
        // The size goes in as 26.6 fixed point at 72 dpi, so points equal pixels; 24.5 px becomes
        // lround(1568.0) = 1568.
        FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(pixelSize * 64.0f)), 72, 72);
    }
};

TextRenderer::TextRenderer(const std::string& fontFile) : impl_(new Impl) {
    // A constructor that throws never runs the destructor, so impl_ is freed here before the
    // std::string is thrown.
    if (FT_Init_FreeType(&impl_->library) != 0) {
        delete impl_;
        throw std::string("cannot initialise FreeType");
    }
    if (FT_New_Face(impl_->library, fontFile.c_str(), 0, &impl_->face) != 0) {
        // The library is already open when the face fails, so it is closed before impl_ is freed.
        FT_Done_FreeType(impl_->library);
        delete impl_;
        throw std::string("cannot open font " + fontFile);
    }
}

TextRenderer::~TextRenderer() {
    FT_Done_Face(impl_->face);
    FT_Done_FreeType(impl_->library);
    delete impl_;
}

float TextRenderer::measure(const std::string& text, float pixelSize) const {
    impl_->setSize(pixelSize);
    FT_Face face = impl_->face;
    long pen = 0;
    FT_UInt previous = 0;
    // unsigned char keeps bytes 128–255 positive; a multi-byte UTF-8 character becomes several
    // separate lookups.
    for (unsigned char ch : text) {
        const FT_UInt glyph = FT_Get_Char_Index(face, ch);
        // Glyph index 0 is the missing glyph, so kerning is only asked for between two found
        // glyphs, and only when the face carries kerning data.
        if (previous && glyph && FT_HAS_KERNING(face)) {
            FT_Vector k;
            FT_Get_Kerning(face, previous, glyph, FT_KERNING_DEFAULT, &k);
            pen += k.x;
        }
        // A glyph that fails to load adds no advance but still becomes the left side of the next
        // kerning pair.
        if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT) == 0) pen += face->glyph->advance.x;
        previous = glyph;
    }
    // Converts 26.6 units to pixels: a pen of 1280 gives 20.0.
    return static_cast<float>(pen) / 64.0f;
}

void TextRenderer::draw(Canvas& canvas, const std::string& text, float x, float baseline, float pixelSize,
                        Rgba colour, float letterSpacing) const {
    impl_->setSize(pixelSize);
    FT_Face face = impl_->face;
    float pen = x;
    FT_UInt previous = 0;
    for (unsigned char ch : text) {
        const FT_UInt glyph = FT_Get_Char_Index(face, ch);
        if (previous && glyph && FT_HAS_KERNING(face)) {
            FT_Vector k;
            FT_Get_Kerning(face, previous, glyph, FT_KERNING_DEFAULT, &k);
            pen += static_cast<float>(k.x) / 64.0f;
        }
        previous = glyph;
        // Sub-pixel placement: shift the outline by the pen's fraction before rendering.
        const float whole = std::floor(pen);
        // Only the fraction is shifted, in 1/64 pixel: pen 10.3 gives whole 10 and shift
        // lround(19.2) = 19.
        FT_Vector shift{static_cast<FT_Pos>(std::lround((pen - whole) * 64.0f)), 0};
        // The transform stays on the face until it is reset after the loop, so measure and later
        // loads see no shift.
        FT_Set_Transform(face, nullptr, &shift);
        if (FT_Load_Glyph(face, glyph, FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        const int left = static_cast<int>(whole) + slot->bitmap_left;
        // bitmap_top counts upward from the baseline while canvas rows count downward, hence the
        // subtraction.
        const int top = static_cast<int>(std::lround(baseline)) - slot->bitmap_top;
        for (unsigned row = 0; row < bm.rows; ++row)
            for (unsigned col = 0; col < bm.width; ++col) {
                // Rows are pitch bytes apart, which can be more than width.
                const unsigned char cov = bm.buffer[row * static_cast<unsigned>(bm.pitch) + col];
                // Coverage 0–255 becomes an alpha of 0–1; empty pixels are skipped.
                if (cov) canvas.blend(left + static_cast<int>(col), top + static_cast<int>(row), colour, cov / 255.0f);
            }
        // Spacing is added after every drawn glyph, the last one included, where it moves nothing
        // that is drawn.
        pen += static_cast<float>(slot->advance.x) / 64.0f + letterSpacing;
    }
    FT_Set_Transform(face, nullptr, nullptr);
}

void TextRenderer::drawCentred(Canvas& canvas, const std::string& text, float centreX, float baseline,
                               float pixelSize, Rgba colour, float letterSpacing) const {
    // Spacing is counted only between glyphs, once per byte but the last: "abc" measuring 30 px
    // with spacing 2 is 34 px wide, so drawing starts at centreX − 17.
    const float width = measure(text, pixelSize) + letterSpacing * static_cast<float>(text.size() > 0 ? text.size() - 1 : 0);
    draw(canvas, text, centreX - width * 0.5f, baseline, pixelSize, colour, letterSpacing);
}
