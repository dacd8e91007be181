#include "assets/MeshLoader.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "assets/MemFileHandle.h"

static_assert(std::endian::native == std::endian::little, "MESH1 records are read as they are stored");

namespace {

std::uint32_t remaining(const MemFile& file) { return file.size - file.pos; }

// Counts come from the file: they are checked against the bytes left before anything is
// allocated for them, and a short read is never used.
std::uint32_t readCount(MemFile& file, const char* what) {
    unsigned char bytes[4];
    if (PackFS::read(bytes, 4, 1, &file) != 1) throw std::string("Unexpected end of file reading ") + what;
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}  // namespace

Mesh* MeshLoader::load(std::string name) {
    MemFileHandle file(PackFS::open(name.c_str()));
    if (file == nullptr) throw PackFS::failureText("File not found");
    return read(*file);
}

Mesh* MeshLoader::read(MemFile& file) {
    char magic[5];
    if (PackFS::read(magic, 1, 5, &file) != 5 || std::memcmp(magic, "MESH1", 5) != 0)
        throw std::string("Not a MESH1-file");

    auto mesh = std::make_unique<Mesh>();
    const std::uint32_t vertexCount = readCount(file, "the vertex count");
    if (vertexCount > remaining(file) / sizeof(Vertex))
        throw "Unexpected end of file: " + std::to_string(vertexCount) + " vertices do not fit";
    mesh->vertices.resize(vertexCount);
    PackFS::read(mesh->vertices.data(), sizeof(Vertex), vertexCount, &file);
    for (Vertex& v : mesh->vertices) v.colour = 0xFFFFFFFF;

    // Indices are 16 bits and a subset's index range ends one past its largest index, so
    // 65535 can never be used.
    const std::uint32_t indexLimit = vertexCount < 65535 ? vertexCount : 65535;

    const std::uint32_t subsetCount = readCount(file, "the subset count");
    for (std::uint32_t s = 0; s < subsetCount; ++s) {
        // Every subset needs at least a name terminator and a triangle count.
        if (remaining(file) < 5) throw "Unexpected end of file in subset " + std::to_string(s);
        IndexBuffer subset(&defaultMaterial());

        char* text = PackFS::readString(&file);
        const std::string materialName = text != nullptr ? text : "";
        std::free(text);
        subset.material = materials.get(materialName);

        const std::uint32_t triangleCount = readCount(file, "a triangle count");
        if (triangleCount > remaining(file) / 6)
            throw "Unexpected end of file: " + std::to_string(triangleCount) + " triangles do not fit in subset " +
                std::to_string(s);
        subset.indices.resize(static_cast<std::size_t>(triangleCount) * 3);
        // Little-endian like the file, so the indices are read as they are stored.
        PackFS::read(subset.indices.data(), 2, triangleCount * 3, &file);
        for (std::uint16_t index : subset.indices) {
            if (index >= indexLimit)
                throw "Vertex index " + std::to_string(index) + " out of range in subset " + std::to_string(s) +
                    " (" + std::to_string(vertexCount) + " vertices)";
        }
        mesh->subsets.push_back(std::move(subset));
    }
    return mesh.release();
}
