#pragma once

#include <cstddef>
#include <cstdint>

#include "core/Vec3.h"

// The vertex of meshes and effect geometry: position, normal, diffuse colour, one texture
// coordinate pair. MESH1 files store vertices byte for byte in this layout.
struct Vertex {
    Vec3 position;
    Vec3 normal;
    std::uint32_t colour = 0;  // 0xAARRGGBB
    float u = 0.0f;
    float v = 0.0f;

    // D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1
    static constexpr std::uint32_t fvf = 0x152;
};

static_assert(sizeof(Vertex) == 36, "Vertex is the 36-byte layout of FVF 0x152");
static_assert(offsetof(Vertex, normal) == 12 && offsetof(Vertex, colour) == 24 && offsetof(Vertex, u) == 28 &&
                  offsetof(Vertex, v) == 32,
              "Vertex fields sit where the device and MESH1 files expect them");

// The vertex of screen images: clip-space position, colour, one texture coordinate pair.
struct ScreenVertex {
    Vec3 position;
    std::uint32_t colour = 0;  // 0xAARRGGBB
    float u = 0.0f;
    float v = 0.0f;

    // D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1
    static constexpr std::uint32_t fvf = 0x142;
};

static_assert(sizeof(ScreenVertex) == 24, "ScreenVertex is the 24-byte layout of FVF 0x142");
static_assert(offsetof(ScreenVertex, colour) == 12 && offsetof(ScreenVertex, u) == 16 &&
                  offsetof(ScreenVertex, v) == 20,
              "ScreenVertex fields sit where the device expects them");
