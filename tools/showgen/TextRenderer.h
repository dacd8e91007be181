#pragma once

#include <string>

#include "Canvas.h"

// Lays out and draws one line of text with FreeType (anti-aliased, kerned), so the
// generated cards and speech strips carry real, readable type.
class TextRenderer {
public:
    explicit TextRenderer(const std::string& fontFile);
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    // Advance width of the line in pixels at the given pixel size.
    float measure(const std::string& text, float pixelSize) const;
    // Draws the line with its baseline at y, starting at x; letterSpacing adds pixels per glyph.
    void draw(Canvas& canvas, const std::string& text, float x, float baseline, float pixelSize,
              Rgba colour, float letterSpacing = 0.0f) const;
    void drawCentred(Canvas& canvas, const std::string& text, float centreX, float baseline,
                     float pixelSize, Rgba colour, float letterSpacing = 0.0f) const;

private:
    struct Impl;
    Impl* impl_;
};
