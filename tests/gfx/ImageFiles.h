#pragma once

// Makes small PNG and JPEG files in memory for the decoding tests and the fuzz corpus.
#include <cstdint>
#include <vector>

// colorType is a libpng colour type; samples holds the rows as that type lays them out
// (palette indices for a palette image). palette: RGB triples; alphas: tRNS entries.
std::vector<std::uint8_t> encodePng(unsigned width, unsigned height, int colorType,
                                    const std::vector<std::uint8_t>& samples,
                                    const std::vector<std::uint8_t>& palette = {},
                                    const std::vector<std::uint8_t>& alphas = {});
// components 3 (RGB samples) or 1 (grey).
std::vector<std::uint8_t> encodeJpeg(unsigned width, unsigned height, int components,
                                     const std::vector<std::uint8_t>& samples, int quality = 95);
// CRC of a PNG chunk (type and data), to forge chunks that pass the checksum.
std::uint32_t pngCrc(const std::uint8_t* data, std::size_t size);
