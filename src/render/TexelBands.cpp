/*
 * Finds, for one texel kind, the level-0 rectangles in each horizontal band from which a filtered
 * sample can reach a texel of that kind. build locks up to three mip levels read-only and passes
 * each one to addLevel. addLevel scans every row for its first and last matching texel, widens
 * that span by one texel of its level, maps it to level-0 texels and merges it into every band it
 * overlaps. band then unions one band's rectangles over the requested levels.
 */
#include "render/TexelBands.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// memcpy reads the four bytes without any alignment requirement on the row pointer; x counts
// texels, so the byte offset is x * 4.
std::uint32_t texelAt(const std::uint8_t* row, int x) {
    std::uint32_t t;
    std::memcpy(&t, row + std::size_t(x) * 4, 4);
    return t;  // 0xAARRGGBB: the bytes are B, G, R, A
}

// For PartlyTransparent a texel also matters where its alpha differs from its right or lower
// neighbour, since filtering between the two gives an alpha in between; the last column and the
// last row have no such neighbour.
bool matters(const std::uint8_t* row, const std::uint8_t* next, int x, int w, TexelBands::Kind kind) {
    const std::uint32_t t = texelAt(row, x);
    if (kind == TexelBands::Kind::Coloured) return (t & 0x00FFFFFFu) != 0;
    const std::uint32_t a = t >> 24;
    if (a != 0 && a != 255) return true;
    if (x + 1 < w && texelAt(row, x + 1) >> 24 != a) return true;
    return next != nullptr && texelAt(next, x) >> 24 != a;
}

}  // namespace

bool TexelBands::build(IDirect3DTexture9* texture, Kind kind) {
    *this = TexelBands{};
    if (texture == nullptr) return false;
    D3DSURFACE_DESC desc{};
    if (texture->GetLevelDesc(0, &desc) != D3D_OK) return false;
    if (desc.Format != D3DFMT_A8R8G8B8 && desc.Format != D3DFMT_X8R8G8B8) return false;
    width_ = int(desc.Width);
    height_ = int(desc.Height);
    textureLevels_ = int(texture->GetLevelCount());
    // Only the first levelCount levels are scanned, while textureLevels_ keeps the texture's full
    // level count.
    const int levels = std::min(textureLevels_, levelCount);
    for (int level = 0; level < levels; ++level) {
        D3DSURFACE_DESC ld{};
        D3DLOCKED_RECT locked{};
        // A level that cannot be described or locked ends the scan, so levels_ counts only the
        // levels that were read in full.
        if (texture->GetLevelDesc(UINT(level), &ld) != D3D_OK) break;
        if (texture->LockRect(UINT(level), &locked, nullptr, D3DLOCK_READONLY) != D3D_OK) break;
        addLevel(level, static_cast<const std::uint8_t*>(locked.pBits), locked.Pitch, int(ld.Width), int(ld.Height),
                 kind);
        texture->UnlockRect(UINT(level));
        levels_ = level + 1;
    }
    return levels_ > 0;
}

void TexelBands::addLevel(int level, const std::uint8_t* texels, int pitch, int w, int h, Kind kind) {
    auto& bands = bands_[std::size_t(level)];
    // Level texel i spans level-0 texels [i * size0 / size, (i + 1) * size0 / size).
    const auto toLevel0 = [](int i, int size, int size0, bool up) {
        // Example: level 1 of a 256-wide texture is 128 wide, so its texel 5 spans level-0 texels
        // [10, 12).
        const double t = double(i) * size0 / size;
        return int(up ? std::ceil(t) : std::floor(t));
    };
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = texels + std::size_t(y) * std::size_t(pitch);
        const std::uint8_t* next = y + 1 < h ? row + pitch : nullptr;
        int first = -1, last = -1;
        for (int x = 0; x < w; ++x) {
            if (!matters(row, next, x, w, kind)) continue;
            if (first < 0) first = x;
            last = x;
        }
        if (first < 0) continue;
        // The span runs from first-1 to last+2 and from y-1 to y+2, one neighbour texel on each
        // side; a match at x = 0 of level 0 gives left -1, past the texture's edge.
        const Rect reach{toLevel0(first - 1, w, width_, false), toLevel0(y - 1, h, height_, false),
                         toLevel0(last + 2, w, width_, true), toLevel0(y + 2, h, height_, true)};
        for (int b = 0; b < bandCount; ++b) {
            // Band edges are level-0 rows: with height 256 and 16 bands, band 3 covers rows [48,
            // 64).
            const int bandTop = b * height_ / bandCount, bandBottom = (b + 1) * height_ / bandCount;
            if (reach.top >= bandBottom || reach.bottom <= bandTop) continue;
            // The outer bands keep what reaches past the texture's edge.
            Rect part{reach.left, b == 0 ? reach.top : std::max(reach.top, bandTop), reach.right,
                      b == bandCount - 1 ? reach.bottom : std::min(reach.bottom, bandBottom)};
            Rect& r = bands[std::size_t(b)];
            // A band grows to the bounding box of its parts, so it can also cover rows between
            // matches that do not matter.
            if (r.empty()) {
                r = part;
            } else {
                r = {std::min(r.left, part.left), std::min(r.top, part.top), std::max(r.right, part.right),
                     std::max(r.bottom, part.bottom)};
            }
        }
    }
}

TexelBands::Rect TexelBands::band(int band, int maxLevel) const {
    Rect out;
    // Levels above levels_ add nothing, so a maxLevel beyond the levels that were read gives the
    // union of the known levels only.
    for (int level = 0; level <= maxLevel && level < levels_; ++level) {
        const Rect& r = bands_[std::size_t(level)][std::size_t(band)];
        if (r.empty()) continue;
        out = out.empty() ? r
                          : Rect{std::min(out.left, r.left), std::min(out.top, r.top), std::max(out.right, r.right),
                                 std::max(out.bottom, r.bottom)};
    }
    return out;
}
