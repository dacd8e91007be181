#pragma once

#include <array>
#include <cstdint>

#include "platform/gfx/d3d9.h"

// Where in a texture the texels that matter to a draw lie, found once per texture: the
// texture is cut into horizontal bands and each band keeps the rectangle, in level-0 texels,
// from which a filtered sample of mip levels 0..2 can read such a texel (a bilinear sample
// reads the neighbours of the texel it falls in, so each texel counts one texel of its level
// wider on every side). A draw may then be limited to those rectangles where the other
// texels provably leave the picture as it is. Rectangles may reach past the texture's edges.
class TexelBands {
public:
    enum class Kind {
        // Any of red, green, blue not 0: a black texel adds nothing under a ONE destination blend.
        Coloured,
        // Alpha neither 0 nor 255, or different from a neighbour's: elsewhere an alpha blend
        // keeps the destination (alpha 0) or writes the texel itself (alpha 255).
        PartlyTransparent,
    };
    static constexpr int bandCount = 16;
    static constexpr int levelCount = 3;

    struct Rect {
        int left = 0, top = 0, right = 0, bottom = 0;
        bool empty() const { return right <= left || bottom <= top; }
    };

    // Reads levels 0..2 (as many as the texture has) of an A8R8G8B8 or X8R8G8B8 texture
    // without changing it. False when the texture cannot be read.
    bool build(IDirect3DTexture9* texture, Kind kind);

    // Band `band`'s rectangle for samples of levels 0..maxLevel; empty when nothing in it matters.
    Rect band(int band, int maxLevel) const;
    // Whether the bands know levels 0..maxLevel (levels the texture lacks are never sampled).
    bool knows(int maxLevel) const { return maxLevel >= 0 && (maxLevel < levels_ || levels_ == textureLevels_); }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    void addLevel(int level, const std::uint8_t* texels, int pitch, int w, int h, Kind kind);

    std::array<std::array<Rect, bandCount>, levelCount> bands_{};
    int levels_ = 0;
    int textureLevels_ = 0;
    int width_ = 0;
    int height_ = 0;
};
