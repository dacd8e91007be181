/*
 * Builds mip levels of 4-byte texels by repeated 2 x 2 box filtering. buildMipChain walks levels
 * laid out back to back and calls downsample for each one; mipChainBytes gives the total size of
 * that layout. downsample averages each block with average4, which sums two channels at a time in
 * packed 32-bit integers. On SSE2 builds it first handles four output texels a step with 16-bit
 * vector sums, then finishes the row with average4.
 */
#include "platform/gfx/MipChain.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The rounded mean (a + b + c + d + 2) / 4 of four B, G, R, A texels, channel by channel: two
// channels at a time, each in a 16-bit half of a word.
inline std::uint32_t average4(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    // Each 16-bit half holds a sum of four bytes plus 2, at most 1022, so no carry crosses into
    // the other channel. For channel values 10, 11, 12 and 13 the half holds 48, and the shift
    // gives 12.
    constexpr std::uint32_t m = 0x00FF00FFu;
    const std::uint32_t even = (a & m) + (b & m) + (c & m) + (d & m) + 0x00020002u;
    const std::uint32_t odd = ((a >> 8) & m) + ((b >> 8) & m) + ((c >> 8) & m) + ((d >> 8) & m) + 0x00020002u;
    // The mask drops the bits that the shift moves down out of the upper half.
    return ((even >> 2) & m) | (((odd >> 2) & m) << 8);
}

inline std::uint32_t load(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

void downsample(const std::uint8_t* src, std::size_t srcPitch, unsigned sw, unsigned sh, std::uint8_t* dst,
                std::size_t dstPitch, unsigned dw, unsigned dh) {
    for (unsigned y = 0; y < dh; ++y) {
        // With a height of 1 both pointers name the same row, so the mean runs along the row only;
        // for an odd height such as 5, rows 0 to 3 are read and row 4 never is.
        const std::uint8_t* row0 = src + std::size_t(std::min(2 * y, sh - 1)) * srcPitch;
        const std::uint8_t* row1 = src + std::size_t(std::min(2 * y + 1, sh - 1)) * srcPitch;
        std::uint8_t* out = dst + std::size_t(y) * dstPitch;
        unsigned x = 0;
        // A width of 1 averages the two rows only, each counted twice.
        if (sw == 1) {
            const std::uint32_t a = load(row0), b = load(row1);
            const std::uint32_t v = average4(a, a, b, b);
            std::memcpy(out, &v, 4);
            continue;
        }
#if defined(__SSE2__)
        // Four texels at a time: widen to 16 bits, add the rows, then the neighbours.
        const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
        // Each step reads 32 bytes (8 source texels) from each row and writes 16 bytes (4 texels).
        for (; x + 4 <= dw; x += 4) {
            const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row0 + 8 * x));
            const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row0 + 8 * x + 16));
            const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row1 + 8 * x));
            const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row1 + 8 * x + 16));
            const __m128i s0 = _mm_add_epi16(_mm_unpacklo_epi8(a0, zero), _mm_unpacklo_epi8(b0, zero));  // texels 0, 1
            const __m128i s1 = _mm_add_epi16(_mm_unpackhi_epi8(a0, zero), _mm_unpackhi_epi8(b0, zero));  // 2, 3
            const __m128i s2 = _mm_add_epi16(_mm_unpacklo_epi8(a1, zero), _mm_unpacklo_epi8(b1, zero));  // 4, 5
            const __m128i s3 = _mm_add_epi16(_mm_unpackhi_epi8(a1, zero), _mm_unpackhi_epi8(b1, zero));  // 6, 7
            // Unpacking pairs texel 0 with 2 and texel 1 with 3 across the two sums, so the add
            // gives the sums for output texels x and x + 1; right does the same for x + 2 and x +
            // 3.
            const __m128i left = _mm_add_epi16(_mm_unpacklo_epi64(s0, s1), _mm_unpackhi_epi64(s0, s1));
            const __m128i right = _mm_add_epi16(_mm_unpacklo_epi64(s2, s3), _mm_unpackhi_epi64(s2, s3));
            // The sums are at most 1022, so after the shift every value fits in a byte and packus
            // never saturates.
            const __m128i mean = _mm_packus_epi16(_mm_srli_epi16(_mm_add_epi16(left, two), 2),
                                                  _mm_srli_epi16(_mm_add_epi16(right, two), 2));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), mean);
        }
#endif
        // Finishes the texels the vector loop left over, or the whole row when SSE2 is not
        // available.
        for (; x < dw; ++x) {
            const std::uint32_t v =
                average4(load(row0 + 8 * x), load(row0 + 8 * x + 4), load(row1 + 8 * x), load(row1 + 8 * x + 4));
            std::memcpy(out + 4 * x, &v, 4);
        }
    }
}


std::size_t mipChainBytes(unsigned width, unsigned height) {
    // For 4 x 2: 32 bytes, plus 8 for 2 x 1, plus 4 for 1 x 1, gives 44 bytes.
    std::size_t bytes = 0;
    while (true) {
        bytes += std::size_t(width) * height * 4;
        if (width == 1 && height == 1) return bytes;
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
    }
}

void buildMipChain(std::uint8_t* texels, unsigned width, unsigned height) {
    while (width > 1 || height > 1) {
        const unsigned nw = std::max(1u, width / 2), nh = std::max(1u, height / 2);
        // Each level starts right after the one above it, which is the layout mipChainBytes
        // counts.
        std::uint8_t* next = texels + std::size_t(width) * height * 4;
        downsample(texels, std::size_t(width) * 4, width, height, next, std::size_t(nw) * 4, nw, nh);
        texels = next;
        width = nw;
        height = nh;
    }
}
