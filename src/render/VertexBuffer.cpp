/*
 * Keeps mesh vertices and their index subsets in memory and copies them into managed device
 * buffers on the first draw. VertexBuffer::draw uploads when needed, sets the vertex format and
 * binds stream 0. Each IndexBuffer then uploads its own indices, applies its material and draws
 * indexed triangles against that stream, and TriangleBuffer also draws all vertices as a plain
 * triangle list. Copies duplicate only the memory data, moves hand over the device buffer, and
 * destructors release it.
 */
#include "render/VertexBuffer.h"

#include <cstring>
#include <string>
#include <utility>

#include "render/Material.h"

// The copy's deviceBuffer stays null, so it creates its own device buffer on its first draw.
IndexBuffer::IndexBuffer(const IndexBuffer& other)
    : indices(other.indices), material(other.material), minIndex(other.minIndex), indexEnd(other.indexEnd) {}

IndexBuffer::IndexBuffer(IndexBuffer&& other) noexcept
    : indices(std::move(other.indices)),
      material(other.material),
      minIndex(other.minIndex),
      indexEnd(other.indexEnd),
      deviceBuffer(std::exchange(other.deviceBuffer, nullptr)) {}

// Because the argument is taken by value, this one operator serves both copy and move; the swap
// passes this object's old device buffer to other, whose destructor releases it.
IndexBuffer& IndexBuffer::operator=(IndexBuffer other) noexcept {
    std::swap(indices, other.indices);
    std::swap(material, other.material);
    std::swap(minIndex, other.minIndex);
    std::swap(indexEnd, other.indexEnd);
    std::swap(deviceBuffer, other.deviceBuffer);
    return *this;
}

IndexBuffer::~IndexBuffer() {
    if (deviceBuffer != nullptr) deviceBuffer->Release();
}

void IndexBuffer::upload() {
    const auto bytes = static_cast<UINT>(indices.size() * sizeof(std::uint16_t));
    if (deviceBuffer == nullptr) {
        if (FAILED(g_device->CreateIndexBuffer(bytes, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &deviceBuffer, nullptr))) {
            // Resetting to null lets a later draw try the creation again.
            deviceBuffer = nullptr;
            throw std::string("Failed to create indexbuffer");
        }
    }
    // The smallest and largest index set the vertex range given to DrawIndexedPrimitive: indices
    // {4, 7, 5} give minIndex 4 and indexEnd 8, which is four vertices starting at 4.
    std::uint16_t lo = indices.front();
    std::uint16_t hi = indices.front();
    for (std::uint16_t i : indices) {
        if (i < lo) lo = i;
        if (i > hi) hi = i;
    }
    minIndex = lo;
    indexEnd = static_cast<std::uint16_t>(hi + 1);

    void* dest = nullptr;
    // Offset and size 0 lock the whole buffer.
    if (deviceBuffer->Lock(0, 0, &dest, 0) != D3D_OK) throw std::string("Failed to lock indexbuffer");
    std::memcpy(dest, indices.data(), bytes);
    deviceBuffer->Unlock();
}

void IndexBuffer::draw() {
    if (indices.empty()) return;
    if (deviceBuffer == nullptr) upload();
    if (material != nullptr) material->apply(true, true);
    g_device->SetIndices(deviceBuffer);
    // The primitive count is whole triangles, so one or two trailing indices are not drawn.
    g_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, minIndex, static_cast<UINT>(indexEnd - minIndex), 0,
                                   static_cast<UINT>(indices.size() / 3));
}

VertexBuffer::VertexBuffer(const VertexBuffer& other) : vertices(other.vertices), subsets(other.subsets) {}

VertexBuffer::VertexBuffer(VertexBuffer&& other) noexcept
    : vertices(std::move(other.vertices)),
      subsets(std::move(other.subsets)),
      deviceBuffer(std::exchange(other.deviceBuffer, nullptr)) {}

VertexBuffer& VertexBuffer::operator=(VertexBuffer other) noexcept {
    std::swap(vertices, other.vertices);
    std::swap(subsets, other.subsets);
    std::swap(deviceBuffer, other.deviceBuffer);
    return *this;
}

VertexBuffer::~VertexBuffer() {
    if (deviceBuffer != nullptr) deviceBuffer->Release();
}

void VertexBuffer::upload() {
    const auto bytes = static_cast<UINT>(vertices.size() * sizeof(Vertex));
    if (deviceBuffer == nullptr) {
        // The managed pool lets the runtime keep and restore the buffer's contents across device
        // resets.
        if (FAILED(g_device->CreateVertexBuffer(bytes, 0, Vertex::fvf, D3DPOOL_MANAGED, &deviceBuffer, nullptr))) {
            deviceBuffer = nullptr;
            throw std::string("Failed to create vertexbuffer");
        }
    }
    void* dest = nullptr;
    if (deviceBuffer->Lock(0, 0, &dest, 0) != D3D_OK) throw std::string("Failed to lock vertexbuffer");
    std::memcpy(dest, vertices.data(), bytes);
    deviceBuffer->Unlock();
}

void VertexBuffer::draw() {
    if (vertices.empty()) return;
    if (deviceBuffer == nullptr) upload();
    // The format and stream are set here before the subsets, because each IndexBuffer::draw relies
    // on stream 0 already being bound.
    g_device->SetFVF(Vertex::fvf);
    g_device->SetStreamSource(0, deviceBuffer, 0, sizeof(Vertex));
    for (IndexBuffer& subset : subsets) subset.draw();
}

void TriangleBuffer::draw() {
    VertexBuffer::draw();
    // The base draw returns early for an empty buffer; so does this one (no stream is bound).
    if (vertices.empty()) return;
    // Nine vertices draw three triangles; a remainder of one or two vertices is dropped.
    g_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(vertices.size() / 3));
}
