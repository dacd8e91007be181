#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A straight-alpha RGBA picture in floats (0..1), the generator's drawing surface. Shapes are
// drawn from signed distances so every edge is anti-aliased the same way.
struct Rgba {
    float r = 0, g = 0, b = 0, a = 1;
};

Rgba mix(Rgba a, Rgba b, float t);
Rgba hsv(float h, float s, float v, float a = 1.0f);

class Canvas {
public:
    Canvas(int width, int height, Rgba fill = {0, 0, 0, 1});

    int width() const { return w_; }
    int height() const { return h_; }
    Rgba& at(int x, int y) { return px_[static_cast<std::size_t>(y) * w_ + x]; }
    const Rgba& at(int x, int y) const { return px_[static_cast<std::size_t>(y) * w_ + x]; }

    // Source-over blend of colour c with coverage k (0..1) at one pixel.
    void blend(int x, int y, Rgba c, float k);
    // Adds c × k to the colour (light), alpha untouched.
    void add(int x, int y, Rgba c, float k);

    void verticalGradient(Rgba top, Rgba bottom);
    void fillCircle(float cx, float cy, float r, Rgba c, float softness = 1.0f);
    void glow(float cx, float cy, float r, Rgba c, float strength);
    void fillRoundRect(float x0, float y0, float x1, float y1, float radius, Rgba c);
    void ring(float cx, float cy, float r, float thickness, Rgba c);
    void fillTriangle(float x0, float y0, float x1, float y1, float x2, float y2, Rgba c);
    void line(float x0, float y0, float x1, float y1, float thickness, Rgba c);
    // Sets alpha to a within a rounded rectangle (anti-aliased), leaving colour as is.
    void cutRoundRect(float x0, float y0, float x1, float y1, float radius, float a);
    void vignette(float strength);
    void boxBlur(int radius);

    // A resampled copy (area average when shrinking, bilinear when growing).
    Canvas resized(int width, int height) const;

    void writePng(const std::string& path, bool withAlpha) const;
    void writeJpeg(const std::string& path, int quality) const;

private:
    int w_, h_;
    std::vector<Rgba> px_;
};
