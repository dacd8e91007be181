#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/d3d9.h"
#include "render/Vertex.h"

class Material;

// One subset of a mesh: 16-bit indices into its VertexBuffer's vertices, drawn as a triangle
// list with one material. The device copy is made on the first draw and never refreshed.
class IndexBuffer {
public:
    std::vector<std::uint16_t> indices;
    Material* material = nullptr;  // not owned; may be null (then the current states draw it)
    std::uint16_t minIndex = 0;
    std::uint16_t indexEnd = 0;
    IDirect3DIndexBuffer9* deviceBuffer = nullptr;  // owned

    explicit IndexBuffer(Material* material_ = nullptr) : material(material_) {}
    // Copies carry the indices only: each device buffer has exactly one owner.
    IndexBuffer(const IndexBuffer& other);
    IndexBuffer(IndexBuffer&& other) noexcept;
    IndexBuffer& operator=(IndexBuffer other) noexcept;
    ~IndexBuffer();

    // Creates the device buffer when there is none, computes the index range and copies the
    // indices. Throws "Failed to create indexbuffer" or "Failed to lock indexbuffer".
    void upload();
    // Applies the material and draws the triangles; the vertex stream must be bound.
    void draw();
};

// Vertices with their subsets. A mesh loaded from a MESH1 file is one of these.
class VertexBuffer {
public:
    std::vector<Vertex> vertices;
    std::vector<IndexBuffer> subsets;
    IDirect3DVertexBuffer9* deviceBuffer = nullptr;  // owned

    VertexBuffer() = default;
    VertexBuffer(const VertexBuffer& other);
    VertexBuffer(VertexBuffer&& other) noexcept;
    VertexBuffer& operator=(VertexBuffer other) noexcept;
    virtual ~VertexBuffer();

    // Creates the device buffer when there is none and copies the vertices. Throws
    // "Failed to create vertexbuffer" or "Failed to lock vertexbuffer".
    void upload();
    // Binds the vertex stream and draws every subset; an empty buffer draws nothing.
    virtual void draw();
};

// Effect geometry: every three vertices are one triangle, drawn after any subsets.
class TriangleBuffer : public VertexBuffer {
public:
    void draw() override;
};

// A mesh of the mesh cache is a vertex buffer with one subset per material.
using Mesh = VertexBuffer;
