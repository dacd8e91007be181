#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/d3d9.h"
#include "render/TexelBands.h"
#include "render/Texture.h"
#include "render/Vertex.h"

// A texture drawn as a flat quad in clip space with identity view and projection, one of the
// device's blend modes and an alpha factor. drawStrip stores its half-texel offsets in u and
// v, which a later drawQuad of the same image uses too.
class ScreenImage {
public:
    float x = 0.0f;  // clip units, positive to the right
    float y = 0.0f;  // clip units, positive downwards
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    std::int32_t height = 0;  // texels of level 0
    std::int32_t width = 0;
    float u = 0.0f;
    float v = 0.0f;
    float halfSize;
    Texture* source;                                 // not owned
    IDirect3DVertexBuffer9* deviceBuffer = nullptr;  // four ScreenVertex, owned

    ScreenImage(Texture* source_, float halfSize_);
    ScreenImage(const ScreenImage&) = delete;
    ScreenImage& operator=(const ScreenImage&) = delete;
    ~ScreenImage();

    // The whole texture over the square of half side halfSize (1 covers the screen).
    void drawQuad(std::uint32_t srcBlend, std::uint32_t dstBlend, float alpha);
    // The texture at three pixels per texel, scrolled by `scroll` texels, its centre line
    // `heightPosition` pixels below the screen centre.
    void drawStrip(std::uint32_t srcBlend, std::uint32_t dstBlend, float scroll, float heightPosition, float alpha);

    // drawQuad alpha-blended at alpha 1 over a frame in which this image was drawn opaque
    // with drawQuad and since then only `changedPixels` (back-buffer pixels) were touched.
    // Drawn only where that can change a pixel: the changed ones and partly transparent texels.
    void drawQuadOverItself(const RECT& changedPixels);
    // Back-buffer pixels the last draw's quad can touch (with two pixels of slack).
    const RECT& drawnPixels() const { return drawnPixels_; }

private:
    void draw(const ScreenVertex (&quad)[4], std::uint32_t srcBlend, std::uint32_t dstBlend, float alpha,
              const RECT* changedSince = nullptr);
    RECT pixelBounds(const ScreenVertex (&quad)[4]) const;
    // What the quad does to the depth buffer in the device's current state: nothing, depth 0
    // on every pixel of the screen, or anything else (then it is drawn whole).
    enum class DepthEffect { None, ZeroEverywhere, Other };
    DepthEffect depthEffect(const ScreenVertex (&quad)[4]) const;
    // Whether the colour a draw blends is its texture's alone (no fog, stage 0 from the texture).
    static bool colourFromTextureOnly();
    // The back-buffer rectangles, with `alsoThese`, outside which the quad samples no texel
    // of the kind; false when that is not known (the texture cannot be read, or the quad is
    // minified so far that coarse mip levels are sampled).
    bool partsHolding(TexelBands::Kind kind, const ScreenVertex (&quad)[4], const RECT* alsoThese,
                      std::vector<RECT>& parts);
    static void drawParts(const std::vector<RECT>& parts);

    // Found on the first draw that can use them: 0 not yet, 1 known, -1 unreadable.
    TexelBands colouredBands_;
    TexelBands partlyTransparentBands_;
    int colouredState_ = 0;
    int partlyTransparentState_ = 0;
    RECT drawnPixels_;
};
