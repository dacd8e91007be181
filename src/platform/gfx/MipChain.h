#pragma once

#include <cstddef>
#include <cstdint>

// Mip levels of B, G, R, A texels, each from the one above: every texel the rounded mean
// (a + b + c + d + 2) / 4 of the 2 x 2 block above it, channel by channel; a side of 1
// averages along the other side only, the last row or column of an odd side is left out.

// One level from the one above it (rows `srcPitch` and `dstPitch` bytes apart); dw and dh
// are max(1, sw / 2) and max(1, sh / 2).
void downsample(const std::uint8_t* src, std::size_t srcPitch, unsigned sw, unsigned sh, std::uint8_t* dst,
                std::size_t dstPitch, unsigned dw, unsigned dh);

// Bytes of a full chain down to 1 x 1, levels one after the other with no gaps.
std::size_t mipChainBytes(unsigned width, unsigned height);
// Fills levels 1 and on of such a chain from level 0, which starts at `texels`.
void buildMipChain(std::uint8_t* texels, unsigned width, unsigned height);
