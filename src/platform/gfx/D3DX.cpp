// The one helper-library call the show makes, D3DXCreateTextureFromFileInMemory: PNG and JPEG
// into a managed texture of the image's size with a full box-filtered mip chain, A8R8G8B8 when
// the file has alpha, X8R8G8B8 otherwise; plus D3DXGetLastImageError, which is ours. Leaves
// out every other helper (maths, meshes, fonts, effects), other image formats (BMP, DDS, TGA
// ...) and the size, filter and colour-key options of the extended variant.

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/gfx/Image.h"
#include "platform/gfx/MipChain.h"
#include "platform/gfx/PreparedTextures.h"
#include "platform/gfx/TextureMemory.h"
#include "platform/gfx/d3d9.h"

namespace {

// A texture from texels decoded ahead: the device's texture takes them as its memory (or,
// for a texture that keeps memory of its own, they are copied in level by level).
HRESULT createPrepared(IDirect3DDevice9* device, const preparedTextures::Prepared& ready,
                       IDirect3DTexture9** texture) {
    IDirect3DTexture9* created = nullptr;
    const D3DFORMAT format = ready.hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    textureMemory::handOver(ready.texels, ready.bytes);
    const HRESULT hr =
        device->CreateTexture(ready.width, ready.height, 0, 0, format, D3DPOOL_MANAGED, &created, nullptr);
    std::uint8_t* left = textureMemory::takeBack();
    if (FAILED(hr)) {
        textureMemory::release(left, ready.bytes);
        return hr;
    }
    if (left != nullptr) {
        const std::uint8_t* from = left;
        for (DWORD l = 0; l < created->GetLevelCount(); ++l) {
            const UINT w = std::max(1u, ready.width >> l), h = std::max(1u, ready.height >> l);
            D3DLOCKED_RECT locked;
            if (FAILED(created->LockRect(l, &locked, nullptr, 0))) {
                textureMemory::release(left, ready.bytes);
                created->Release();
                return E_FAIL;
            }
            for (UINT y = 0; y < h; ++y)
                std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + std::size_t(y) * UINT(locked.Pitch),
                            from + std::size_t(y) * w * 4, std::size_t(w) * 4);
            created->UnlockRect(l);
            from += std::size_t(w) * h * 4;
        }
        textureMemory::release(left, ready.bytes);
    }
    *texture = created;
    return D3D_OK;
}

std::string& lastError() {
    thread_local std::string text;
    return text;
}

HRESULT fail(HRESULT hr, std::string why) {
    lastError() = std::move(why);
    return hr;
}

// Bytes of a full mip chain of 4-byte texels.
std::size_t chainBytes(UINT width, UINT height) {
    std::size_t total = 0;
    for (;;) {
        total += std::size_t(width) * height * 4;
        if (width == 1 && height == 1) return total;
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
    }
}

} // namespace

const char* D3DXGetLastImageError() { return lastError().c_str(); }

HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice9* device, const void* data, UINT size,
                                          IDirect3DTexture9** texture) {
    lastError().clear();
    if (!texture) return fail(D3DERR_INVALIDCALL, "no texture to fill");
    *texture = nullptr;
    if (!device || !data) return fail(D3DERR_INVALIDCALL, "no device or no data");
    if (size == 0) return fail(D3DERR_INVALIDCALL, "empty file");

    // Decoded ahead from these very bytes: only the texture is left to make.
    preparedTextures::Prepared ready;
    if (preparedTextures::take(data, size, ready)) {
        const HRESULT hr = createPrepared(device, ready, texture);
        return FAILED(hr) ? fail(hr, "the device cannot make the texture") : hr;
    }

    // The header first: the texture is made to its size, and the pixels are decoded straight
    // into level 0 in the texture's byte order (B, G, R, A).
    ImageDecoder decoder(data, size);
    std::string error;
    if (!decoder.readHeader(error)) return fail(D3DXERR_INVALIDDATA, error);

    const std::size_t bytes = chainBytes(decoder.width(), decoder.height());
    const std::size_t inUse = textureMemory::bytesInUse();
    if (bytes > kTextureMemoryBudget || inUse > kTextureMemoryBudget - bytes) {
        constexpr std::size_t mb = 1 << 20;
        return fail(E_OUTOFMEMORY, "its texture (" + std::to_string((bytes + mb - 1) / mb) + " MB) would take the " +
                                       std::to_string(inUse / mb) + " MB of textures past their budget of " +
                                       std::to_string(kTextureMemoryBudget / mb) + " MB");
    }
    IDirect3DTexture9* created = nullptr;
    const D3DFORMAT format = decoder.hasAlpha() ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    HRESULT hr = device->CreateTexture(decoder.width(), decoder.height(), 0, 0, format, D3DPOOL_MANAGED, &created,
                                       nullptr);
    if (FAILED(hr)) return fail(hr, "the device cannot make the texture");

    D3DLOCKED_RECT above;
    if (FAILED(created->LockRect(0, &above, nullptr, 0))) {
        created->Release();
        return fail(E_FAIL, "the texture cannot be locked");
    }
    if (!decoder.decode(static_cast<std::uint8_t*>(above.pBits), std::size_t(above.Pitch), PixelOrder::Bgra,
                        error)) {
        created->UnlockRect(0);
        created->Release();
        return fail(D3DXERR_INVALIDDATA, error);
    }
    // Each smaller level from the one above, while both are locked.
    UINT w = decoder.width(), h = decoder.height();
    const DWORD levels = created->GetLevelCount();
    for (DWORD l = 1; l < levels; ++l) {
        D3DLOCKED_RECT below;
        if (FAILED(created->LockRect(l, &below, nullptr, 0))) {
            created->UnlockRect(l - 1);
            created->Release();
            return fail(E_FAIL, "the texture cannot be locked");
        }
        const UINT nw = std::max(1u, w / 2), nh = std::max(1u, h / 2);
        downsample(static_cast<const std::uint8_t*>(above.pBits), std::size_t(above.Pitch), w, h,
                   static_cast<std::uint8_t*>(below.pBits), std::size_t(below.Pitch), nw, nh);
        created->UnlockRect(l - 1);
        above = below;
        w = nw;
        h = nh;
    }
    created->UnlockRect(levels - 1);
    *texture = created;
    return D3D_OK;
}
