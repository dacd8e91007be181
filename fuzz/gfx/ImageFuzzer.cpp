// The image decoder entry, D3DXCreateTextureFromFileInMemory, on untrusted bytes. A PNG or
// JPEG file is decoded as it is; otherwise the first byte picks raw input, or one of a few valid seed images that the rest of the input edits
// (three bytes per edit: position and value; a leftover byte cuts the file), so that even
// a short run reaches deep into both decoders.
#include <png.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ImageFiles.h"
#include "platform/gfx/RecordingDevice.h"

namespace {

std::vector<std::vector<std::uint8_t>> seeds;
RecordingDevice* device = nullptr;

int decode(const std::vector<std::uint8_t>& file) {
    IDirect3DTexture9* texture = nullptr;
    HRESULT hr = D3DXCreateTextureFromFileInMemory(device, file.data(), UINT(file.size()), &texture);
    if (SUCCEEDED(hr) != (texture != nullptr)) __builtin_trap();
    if (texture) texture->Release();
    device->clearLog(); // the log would otherwise grow with every input
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    device = new RecordingDevice;
    std::vector<std::uint8_t> rgba(8 * 8 * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = std::uint8_t(i * 7);
    seeds.push_back(encodePng(8, 8, PNG_COLOR_TYPE_RGBA, rgba));
    seeds.push_back(encodePng(4, 2, PNG_COLOR_TYPE_PALETTE, {0, 1, 2, 1, 0, 1, 2, 1}, {255, 0, 0, 0, 255, 0, 0, 0, 255},
                              {255, 128}));
    std::vector<std::uint8_t> rgb(24 * 16 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = std::uint8_t(i * 13);
    seeds.push_back(encodeJpeg(24, 16, 3, rgb));
    seeds.push_back(encodeJpeg(16, 8, 1, std::vector<std::uint8_t>(128, 90), 60));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // A real PNG or JPEG file (one of the show's images as a seed, or what the fuzzer made of
    // one) is taken whole.
    static const std::uint8_t pngSignature[] = {0x89, 'P', 'N', 'G'};
    const bool imageFile = (size >= 4 && std::memcmp(data, pngSignature, 4) == 0) ||
                           (size >= 2 && data[0] == 0xFF && data[1] == 0xD8);
    std::vector<std::uint8_t> file;
    if (imageFile) {
        file.assign(data, data + size);
        return decode(file);
    }
    const std::size_t mode = data[0] % (seeds.size() + 1);
    ++data;
    --size;
    if (mode == 0) {
        file.assign(data, data + size);
    } else {
        file = seeds[mode - 1];
        std::size_t i = 0;
        for (; i + 3 <= size; i += 3) file[((std::size_t(data[i]) << 8) | data[i + 1]) % file.size()] = data[i + 2];
        if (size - i == 1) file.resize(file.size() * data[i] / 256);
        if (size - i == 2) file.resize(file.size() * data[i] / 256 + data[i + 1]);
    }
    return decode(file);
}
