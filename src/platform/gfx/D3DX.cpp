#include <algorithm>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/gfx/Image.h"
#include "platform/gfx/d3d9.h"

namespace {

// The rounded mean (a + b + c + d + 2) / 4 of four B, G, R, A texels, channel by channel: two
// channels at a time, each in a 16-bit half of a word.
inline std::uint32_t average4(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    constexpr std::uint32_t m = 0x00FF00FFu;
    const std::uint32_t even = (a & m) + (b & m) + (c & m) + (d & m) + 0x00020002u;
    const std::uint32_t odd = ((a >> 8) & m) + ((b >> 8) & m) + ((c >> 8) & m) + ((d >> 8) & m) + 0x00020002u;
    return ((even >> 2) & m) | (((odd >> 2) & m) << 8);
}

inline std::uint32_t load(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Next mip level from the one above: each texel averages the 2 x 2 block above it (a
// 1-texel-wide side averages along the other side only).
void downsample(const std::uint8_t* src, std::size_t srcPitch, UINT sw, UINT sh, std::uint8_t* dst,
                std::size_t dstPitch, UINT dw, UINT dh) {
    for (UINT y = 0; y < dh; ++y) {
        const std::uint8_t* row0 = src + std::size_t(std::min(2 * y, sh - 1)) * srcPitch;
        const std::uint8_t* row1 = src + std::size_t(std::min(2 * y + 1, sh - 1)) * srcPitch;
        std::uint8_t* out = dst + std::size_t(y) * dstPitch;
        UINT x = 0;
        if (sw == 1) {
            const std::uint32_t a = load(row0), b = load(row1);
            const std::uint32_t v = average4(a, a, b, b);
            std::memcpy(out, &v, 4);
            continue;
        }
#if defined(__SSE2__)
        // Four texels at a time: widen to 16 bits, add the rows, then the neighbours.
        const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
        for (; x + 4 <= dw; x += 4) {
            const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row0 + 8 * x));
            const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row0 + 8 * x + 16));
            const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row1 + 8 * x));
            const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row1 + 8 * x + 16));
            const __m128i s0 = _mm_add_epi16(_mm_unpacklo_epi8(a0, zero), _mm_unpacklo_epi8(b0, zero));  // texels 0, 1
            const __m128i s1 = _mm_add_epi16(_mm_unpackhi_epi8(a0, zero), _mm_unpackhi_epi8(b0, zero));  // 2, 3
            const __m128i s2 = _mm_add_epi16(_mm_unpacklo_epi8(a1, zero), _mm_unpacklo_epi8(b1, zero));  // 4, 5
            const __m128i s3 = _mm_add_epi16(_mm_unpackhi_epi8(a1, zero), _mm_unpackhi_epi8(b1, zero));  // 6, 7
            const __m128i left = _mm_add_epi16(_mm_unpacklo_epi64(s0, s1), _mm_unpackhi_epi64(s0, s1));
            const __m128i right = _mm_add_epi16(_mm_unpacklo_epi64(s2, s3), _mm_unpackhi_epi64(s2, s3));
            const __m128i mean = _mm_packus_epi16(_mm_srli_epi16(_mm_add_epi16(left, two), 2),
                                                  _mm_srli_epi16(_mm_add_epi16(right, two), 2));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), mean);
        }
#endif
        for (; x < dw; ++x) {
            const std::uint32_t v =
                average4(load(row0 + 8 * x), load(row0 + 8 * x + 4), load(row1 + 8 * x), load(row1 + 8 * x + 4));
            std::memcpy(out + 4 * x, &v, 4);
        }
    }
}

} // namespace

HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice9* device, const void* data, UINT size,
                                          IDirect3DTexture9** texture) {
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (!device || !data || size == 0) return D3DERR_INVALIDCALL;

    // The header first: the texture is made to its size, and the pixels are decoded straight
    // into level 0 in the texture's byte order (B, G, R, A).
    ImageDecoder decoder(data, size);
    std::string error;
    if (!decoder.readHeader(error)) return D3DXERR_INVALIDDATA;

    IDirect3DTexture9* created = nullptr;
    const D3DFORMAT format = decoder.hasAlpha() ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    HRESULT hr = device->CreateTexture(decoder.width(), decoder.height(), 0, 0, format, D3DPOOL_MANAGED, &created,
                                       nullptr);
    if (FAILED(hr)) return hr;

    D3DLOCKED_RECT above;
    if (FAILED(created->LockRect(0, &above, nullptr, 0))) {
        created->Release();
        return E_FAIL;
    }
    if (!decoder.decode(static_cast<std::uint8_t*>(above.pBits), std::size_t(above.Pitch), PixelOrder::Bgra,
                        error)) {
        created->UnlockRect(0);
        created->Release();
        return D3DXERR_INVALIDDATA;
    }
    // Each smaller level from the one above, while both are locked.
    UINT w = decoder.width(), h = decoder.height();
    const DWORD levels = created->GetLevelCount();
    for (DWORD l = 1; l < levels; ++l) {
        D3DLOCKED_RECT below;
        if (FAILED(created->LockRect(l, &below, nullptr, 0))) {
            created->UnlockRect(l - 1);
            created->Release();
            return E_FAIL;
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
