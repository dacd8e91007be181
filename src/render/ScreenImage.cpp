#include "render/ScreenImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/Matrix4.h"

namespace {

constexpr std::uint32_t white = 0x00FFFFFF;

// A fan over the corners bottom left, top left, top right, bottom right.
void makeQuad(ScreenVertex (&quad)[4], float left, float bottom, float right, float top, float u, float v) {
    quad[0] = {{left, bottom, 0.0f}, white, u, v + 1.0f};
    quad[1] = {{left, top, 0.0f}, white, u, v};
    quad[2] = {{right, top, 0.0f}, white, u + 1.0f, v};
    quad[3] = {{right, bottom, 0.0f}, white, u + 1.0f, v + 1.0f};
}

void setTransform(D3DTRANSFORMSTATETYPE which, const Matrix4& m) {
    const D3DMATRIX matrix(m);
    g_device->SetTransform(which, &matrix);
}

}  // namespace

ScreenImage::ScreenImage(Texture* source_, float halfSize_) : halfSize(halfSize_), source(source_) {
    D3DSURFACE_DESC desc{};
    source->texture->GetLevelDesc(0, &desc);
    width = static_cast<std::int32_t>(desc.Width);
    height = static_cast<std::int32_t>(desc.Height);
}

ScreenImage::~ScreenImage() {
    if (deviceBuffer != nullptr) deviceBuffer->Release();
}

void ScreenImage::drawQuad(std::uint32_t srcBlend, std::uint32_t dstBlend, float alpha) {
    ScreenVertex quad[4];
    makeQuad(quad, -halfSize, -halfSize, halfSize, halfSize, u, v);
    draw(quad, srcBlend, dstBlend, alpha);
}

void ScreenImage::drawStrip(std::uint32_t srcBlend, std::uint32_t dstBlend, float scroll, float heightPosition,
                            float alpha) {
    u = (scroll + 0.5f) / static_cast<float>(width);
    v = (1.0f / static_cast<float>(height)) * 0.5f;
    const float hx = static_cast<float>(width) * 0.00125f * 3.0f;
    const float hy = static_cast<float>(height) * 0.0016666667f * 3.0f;
    const float yc = -(heightPosition * 0.0016666667f);
    ScreenVertex quad[4];
    makeQuad(quad, -hx, yc - hy, hx, yc + hy, u, v);
    draw(quad, srcBlend, dstBlend, alpha);
}

void ScreenImage::draw(const ScreenVertex (&quad)[4], std::uint32_t srcBlend, std::uint32_t dstBlend, float alpha,
                       const RECT* changedSince) {
    if (deviceBuffer == nullptr) {
        if (g_device->CreateVertexBuffer(sizeof quad, 0, ScreenVertex::fvf, D3DPOOL_MANAGED, &deviceBuffer, nullptr) !=
            D3D_OK) {
            deviceBuffer = nullptr;
            throw std::string("failed to create vertex buffer");
        }
    }
    // Without the four vertices written the draw would show stale or undefined geometry.
    void* dest = nullptr;
    if (deviceBuffer->Lock(0, 0, &dest, 0) != D3D_OK) return;
    std::memcpy(dest, quad, sizeof quad);
    deviceBuffer->Unlock();

    if (alpha < 0.0f) alpha = 0.0f;
    if (alpha > 1.0f) alpha = 1.0f;

    g_device->SetTexture(0, source->texture);
    g_device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    g_device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    g_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    g_device->SetRenderState(D3DRS_TEXTUREFACTOR, static_cast<DWORD>(static_cast<int>(alpha * 255.0f)) << 24);
    g_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    g_device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    g_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    g_device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    g_device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    g_device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);

    const Matrix4 identity = Matrix4::identity();
    setTransform(D3DTS_PROJECTION, identity);
    setTransform(D3DTS_VIEW, identity);
    setTransform(D3DTS_WORLD, identity);
    setTransform(D3DTS_WORLD, Matrix4::scaling({scaleX, scaleY, 1.0f}) * Matrix4::translation({x, -y, 0.0f}));

    g_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    g_device->SetRenderState(D3DRS_LIGHTING, FALSE);
    if (srcBlend == D3DBLEND_ONE && dstBlend == D3DBLEND_ZERO) {
        g_device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    } else {
        g_device->SetRenderState(D3DRS_SRCBLEND, srcBlend);
        g_device->SetRenderState(D3DRS_DESTBLEND, dstBlend);
        g_device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    }

    g_device->SetFVF(ScreenVertex::fvf);
    g_device->SetStreamSource(0, deviceBuffer, 0, sizeof(ScreenVertex));
    drawnPixels_ = pixelBounds(quad);
    std::vector<RECT> parts;
    bool limited = false;
    const DepthEffect depth = depthEffect(quad);
    if (depth != DepthEffect::Other && colourFromTextureOnly()) {
        // Every source factor scales the source colour, so a black texel adds 0 to the
        // destination times 1. The back buffer's alpha is not part of the picture (nothing
        // shows or blends by it).
        if (dstBlend == D3DBLEND_ONE) limited = partsHolding(TexelBands::Kind::Coloured, quad, nullptr, parts);
        // Over this image drawn opaque, a texel of alpha 255 writes what is there already and
        // one of alpha 0 keeps it: only partly transparent texels and the changed pixels count.
        else if (changedSince != nullptr && srcBlend == D3DBLEND_SRCALPHA && dstBlend == D3DBLEND_INVSRCALPHA &&
                 alpha >= 1.0f)
            limited = partsHolding(TexelBands::Kind::PartlyTransparent, quad, changedSince, parts);
    }
    if (limited) {
        // The whole quad would have written depth 0 to every pixel: a depth clear to 0 does
        // the same outside the parts.
        if (depth == DepthEffect::ZeroEverywhere) g_device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.0f, 0);
        drawParts(parts);
    } else {
        g_device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
    }
    g_device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

void ScreenImage::drawQuadOverItself(const RECT& changedPixels) {
    ScreenVertex quad[4];
    makeQuad(quad, -halfSize, -halfSize, halfSize, halfSize, u, v);
    draw(quad, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 1.0f, &changedPixels);
}

RECT ScreenImage::pixelBounds(const ScreenVertex (&quad)[4]) const {
    D3DVIEWPORT9 viewport{};
    g_device->GetViewport(&viewport);
    const double w = viewport.Width, h = viewport.Height;
    double x0 = 1e30, x1 = -1e30, y0 = 1e30, y1 = -1e30;
    for (const ScreenVertex& vertex : quad) {
        const double px = (double(vertex.position.x) * scaleX + x + 1.0) * 0.5 * w;
        const double py = (1.0 - (double(vertex.position.y) * scaleY - y)) * 0.5 * h;
        x0 = std::min(x0, px);
        x1 = std::max(x1, px);
        y0 = std::min(y0, py);
        y1 = std::max(y1, py);
    }
    // Two pixels of slack cover the pixel-centre shift.
    RECT r;
    r.left = std::int32_t(std::clamp(std::floor(x0) - 2.0, 0.0, w));
    r.right = std::int32_t(std::clamp(std::ceil(x1) + 2.0, 0.0, w));
    r.top = std::int32_t(std::clamp(std::floor(y0) - 2.0, 0.0, h));
    r.bottom = std::int32_t(std::clamp(std::ceil(y1) + 2.0, 0.0, h));
    return r;
}

ScreenImage::DepthEffect ScreenImage::depthEffect(const ScreenVertex (&quad)[4]) const {
    DWORD zEnable = 0, zWrite = 0, zFunc = 0;
    g_device->GetRenderState(D3DRS_ZENABLE, &zEnable);
    g_device->GetRenderState(D3DRS_ZWRITEENABLE, &zWrite);
    g_device->GetRenderState(D3DRS_ZFUNC, &zFunc);
    if (zEnable == D3DZB_FALSE || !zWrite) return DepthEffect::None;
    // At depth 0 under LESSEQUAL or ALWAYS every pixel the quad covers passes and gets depth 0;
    // with the screen covered (identity view and projection), that is every pixel.
    if (zFunc != D3DCMP_LESSEQUAL && zFunc != D3DCMP_ALWAYS) return DepthEffect::Other;
    double left = 1e30, right = -1e30, bottom = 1e30, top = -1e30;
    for (const ScreenVertex& vertex : quad) {
        if (vertex.position.z != 0.0f) return DepthEffect::Other;
        const double px = double(vertex.position.x) * scaleX + x, py = double(vertex.position.y) * scaleY - y;
        left = std::min(left, px);
        right = std::max(right, px);
        bottom = std::min(bottom, py);
        top = std::max(top, py);
    }
    return left <= -1.0 && right >= 1.0 && bottom <= -1.0 && top >= 1.0 ? DepthEffect::ZeroEverywhere
                                                                           : DepthEffect::Other;
}

bool ScreenImage::colourFromTextureOnly() {
    // Fog would change pixels whatever the texel.
    DWORD fog = 0, arg1 = 0;
    g_device->GetRenderState(D3DRS_FOGENABLE, &fog);
    g_device->GetTextureStageState(0, D3DTSS_COLORARG1, &arg1);
    return !fog && arg1 == D3DTA_TEXTURE;
}

bool ScreenImage::partsHolding(TexelBands::Kind kind, const ScreenVertex (&quad)[4], const RECT* alsoThese,
                               std::vector<RECT>& parts) {
    TexelBands& bands = kind == TexelBands::Kind::Coloured ? colouredBands_ : partlyTransparentBands_;
    int& state = kind == TexelBands::Kind::Coloured ? colouredState_ : partlyTransparentState_;
    if (state == 0) state = bands.build(source->texture, kind) ? 1 : -1;
    if (state < 0) return false;
    D3DVIEWPORT9 viewport{};
    if (g_device->GetViewport(&viewport) != D3D_OK || viewport.Width == 0 || viewport.Height == 0) return false;
    const double screenW = viewport.Width, screenH = viewport.Height;

    // Texture coordinate to back-buffer pixel, along each axis (the quad is a rectangle; the
    // fan runs bottom left, top left, top right, bottom right).
    const double leftX = double(quad[1].position.x) * scaleX + x, rightX = double(quad[2].position.x) * scaleX + x;
    const double topY = double(quad[1].position.y) * scaleY - y, bottomY = double(quad[0].position.y) * scaleY - y;
    const double uSpan = double(quad[2].u) - quad[1].u, vSpan = double(quad[0].v) - quad[1].v;
    if (uSpan == 0.0 || vSpan == 0.0) return false;
    const auto pixelX = [&](double s) {
        return ((leftX + (s - quad[1].u) / uSpan * (rightX - leftX)) + 1.0) * 0.5 * screenW;
    };
    const auto pixelY = [&](double t) { return (1.0 - (topY + (t - quad[1].v) / vSpan * (bottomY - topY))) * 0.5 * screenH; };

    // The mip levels a sample can read: level 0 alone when magnified, else the two around
    // the minification (with room for the driver's approximations).
    const double texelsPerPixel =
        std::max(double(bands.width()) / std::abs(pixelX(quad[1].u + 1.0) - pixelX(quad[1].u)),
                 double(bands.height()) / std::abs(pixelY(quad[1].v + 1.0) - pixelY(quad[1].v)));
    if (!std::isfinite(texelsPerPixel)) return false;
    const double rho = texelsPerPixel * 1.1;
    const int maxLevel = rho <= 1.0 ? 0 : int(std::floor(std::log2(rho))) + 1;
    if (!bands.knows(maxLevel)) return false;

    // A band touching the texture's edge reaches past the quad's edge: clamped addressing
    // repeats the edge texels there. Two pixels of slack cover the pixel-centre shift.
    const double far = 1e6;
    std::vector<RECT> slack;
    if (alsoThese != nullptr && alsoThese->right > alsoThese->left && alsoThese->bottom > alsoThese->top)
        slack.push_back(*alsoThese);
    for (int b = 0; b < TexelBands::bandCount; ++b) {
        const TexelBands::Rect r = bands.band(b, maxLevel);
        if (r.empty()) continue;
        const double s0 = r.left <= 0 ? -far : double(r.left) / bands.width();
        const double s1 = r.right >= bands.width() ? far : double(r.right) / bands.width();
        const double t0 = r.top <= 0 ? -far : double(r.top) / bands.height();
        const double t1 = r.bottom >= bands.height() ? far : double(r.bottom) / bands.height();
        const double px0 = std::min(pixelX(s0), pixelX(s1)), px1 = std::max(pixelX(s0), pixelX(s1));
        const double py0 = std::min(pixelY(t0), pixelY(t1)), py1 = std::max(pixelY(t0), pixelY(t1));
        RECT pixels;
        pixels.left = std::int32_t(std::clamp(std::floor(px0) - 2.0, 0.0, screenW));
        pixels.right = std::int32_t(std::clamp(std::ceil(px1) + 2.0, 0.0, screenW));
        pixels.top = std::int32_t(std::clamp(std::floor(py0) - 2.0, 0.0, screenH));
        pixels.bottom = std::int32_t(std::clamp(std::ceil(py1) + 2.0, 0.0, screenH));
        if (pixels.right <= pixels.left || pixels.bottom <= pixels.top) continue;
        slack.push_back(pixels);
    }
    // The slack makes neighbouring bands overlap, and a pixel drawn twice would be added
    // twice: cut the screen into rows between the rectangles' edges, each row drawn once
    // across the width of the rectangles it meets.
    std::vector<std::int32_t> edges;
    for (const RECT& r : slack) edges.insert(edges.end(), {r.top, r.bottom});
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    for (std::size_t e = 0; e + 1 < edges.size(); ++e) {
        RECT row{0, edges[e], 0, edges[e + 1]};
        for (const RECT& r : slack) {
            if (r.top >= row.bottom || r.bottom <= row.top) continue;
            if (row.right <= row.left) {
                row.left = r.left;
                row.right = r.right;
            } else {
                row.left = std::min(row.left, r.left);
                row.right = std::max(row.right, r.right);
            }
        }
        if (row.right <= row.left) continue;
        if (!parts.empty() && parts.back().bottom == row.top && parts.back().left == row.left &&
            parts.back().right == row.right) {
            parts.back().bottom = row.bottom;
        } else {
            parts.push_back(row);
        }
    }
    // One rectangle over the whole screen gains nothing.
    return !(parts.size() == 1 && parts[0].left == 0 && parts[0].top == 0 && parts[0].right == std::int32_t(screenW) &&
             parts[0].bottom == std::int32_t(screenH));
}

void ScreenImage::drawParts(const std::vector<RECT>& parts) {
    if (parts.empty()) return;
    g_device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    for (const RECT& part : parts) {
        g_device->SetScissorRect(&part);
        g_device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
    }
    g_device->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
}
