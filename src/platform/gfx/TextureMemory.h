#pragma once

#include <cstddef>
#include <cstdint>

// Zeroed memory for texture levels, large blocks faulted in ahead of need on a second thread
// (see TextureMemory.cpp). Safe to call from any thread.
namespace textureMemory {

// A zeroed block of at least `bytes` (one byte for 0); throws std::bad_alloc.
std::uint8_t* allocate(std::size_t bytes);
// Gives back a block from allocate with the size it was asked for; null is accepted.
void release(std::uint8_t* block, std::size_t bytes);

}  // namespace textureMemory
