#include <algorithm>
#include <cstring>
#include <string>

#include "platform/gfx/Image.h"
#include "platform/gfx/d3d9.h"

namespace {

// Next mip level from the previous one: each texel averages the 2 x 2 block above it
// (a 1-texel-wide side averages along the other side only).
void downsample(const std::uint8_t* src, UINT sw, UINT sh, std::uint8_t* dst, UINT dw, UINT dh) {
    for (UINT y = 0; y < dh; ++y) {
        UINT y0 = std::min(2 * y, sh - 1), y1 = std::min(2 * y + 1, sh - 1);
        for (UINT x = 0; x < dw; ++x) {
            UINT x0 = std::min(2 * x, sw - 1), x1 = std::min(2 * x + 1, sw - 1);
            for (int c = 0; c < 4; ++c) {
                unsigned sum = src[(std::size_t(y0) * sw + x0) * 4 + c] + src[(std::size_t(y0) * sw + x1) * 4 + c] +
                               src[(std::size_t(y1) * sw + x0) * 4 + c] + src[(std::size_t(y1) * sw + x1) * 4 + c];
                dst[(std::size_t(y) * dw + x) * 4 + c] = std::uint8_t((sum + 2) / 4);
            }
        }
    }
}

} // namespace

HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice9* device, const void* data, UINT size,
                                          IDirect3DTexture9** texture) {
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (!device || !data || size == 0) return D3DERR_INVALIDCALL;

    RgbaImage image;
    std::string error;
    if (!decodeImage(data, size, image, error)) return D3DXERR_INVALIDDATA;

    IDirect3DTexture9* created = nullptr;
    const D3DFORMAT format = image.hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    HRESULT hr = device->CreateTexture(image.width, image.height, 0, 0, format, D3DPOOL_MANAGED, &created, nullptr);
    if (FAILED(hr)) return hr;

    // Level 0 in the texture's byte order (B, G, R, A), then each smaller level from the last.
    std::vector<std::uint8_t> level(image.pixels.size());
    for (std::size_t i = 0; i < level.size(); i += 4) {
        level[i + 0] = image.pixels[i + 2];
        level[i + 1] = image.pixels[i + 1];
        level[i + 2] = image.pixels[i + 0];
        level[i + 3] = image.hasAlpha ? image.pixels[i + 3] : 0xFF;
    }
    UINT w = image.width, h = image.height;
    const DWORD levels = created->GetLevelCount();
    for (DWORD l = 0; l < levels; ++l) {
        if (l > 0) {
            UINT nw = std::max(1u, w / 2), nh = std::max(1u, h / 2);
            std::vector<std::uint8_t> next(std::size_t(nw) * nh * 4);
            downsample(level.data(), w, h, next.data(), nw, nh);
            level.swap(next);
            w = nw;
            h = nh;
        }
        D3DLOCKED_RECT locked;
        if (FAILED(created->LockRect(l, &locked, nullptr, 0))) {
            created->Release();
            return E_FAIL;
        }
        for (UINT y = 0; y < h; ++y)
            std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + std::size_t(y) * UINT(locked.Pitch),
                        level.data() + std::size_t(y) * w * 4, std::size_t(w) * 4);
        created->UnlockRect(l);
    }
    *texture = created;
    return D3D_OK;
}
