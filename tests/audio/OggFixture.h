#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Ogg Vorbis files made on the spot with libvorbisenc, so no test depends on a downloaded file.
namespace oggfixture {

// Interleaved float frames: a sine of `hz` at `amplitude` on every channel, each channel
// phase-shifted a little so channels differ.
std::vector<float> tone(long rate, int channels, std::size_t frames, double hz, float amplitude = 0.5f);

// Encodes interleaved frames into a complete Ogg Vorbis file.
std::vector<unsigned char> encode(long rate, int channels, const std::vector<float>& frames, float quality = 0.1f);

// encode(tone(...)) in one call.
std::vector<unsigned char> toneFile(long rate, int channels, std::size_t frames, double hz = 1000.0);

void writeFile(const std::string& path, const std::vector<unsigned char>& bytes);

}  // namespace oggfixture
