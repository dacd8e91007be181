#pragma once

#include <cstddef>
#include <cstdint>

// Image files decoded into a texture's worth of texels (level 0 in B, G, R, A and the full mip
// chain) before the texture is asked for, on another thread, so that the thread that makes
// the texture finds the work done. Texels prepared from a file are handed out only to a call
// with the very same bytes, and only once; anything else is decoded by the caller as usual.
namespace preparedTextures {

// Decodes `file` (PNG or JPEG) and keeps the texels. Callable from any thread. Files that are
// not images, fail to decode, were prepared or asked for already, or would pass the memory
// bound are skipped.
void prepare(const void* file, std::size_t size);

struct Prepared {
    std::uint8_t* texels = nullptr;  // from textureMemory::allocate, mipChainBytes long
    std::size_t bytes = 0;
    unsigned width = 0;
    unsigned height = 0;
    bool hasAlpha = false;
};

// The texels prepared from exactly these bytes, waiting while they are being prepared; false
// when there are none (then later preparations of these bytes are skipped).
bool take(const void* file, std::size_t size, Prepared& out);

}  // namespace preparedTextures
