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
// The bytes of every block allocated and not yet released (textures, and images decoded ahead).
std::size_t bytesInUse();
// Gives back the pages faulted in ahead of need (up to 16 MB) and ends the faulting ahead:
// call once loading is over. Later blocks fault in their own pages.
void trim();

// A block of finished texels (from allocate) for the next texture of exactly `bytes` made on
// this thread: the texture takes it instead of fresh memory. One hand-over at a time.
void handOver(std::uint8_t* block, std::size_t bytes);
// For a texture being made: the block handed over for that many bytes, or null.
std::uint8_t* takeHandedOver(std::size_t bytes);
// The block handed over and not taken (null when a texture took it); ends the hand-over.
std::uint8_t* takeBack();

}  // namespace textureMemory
