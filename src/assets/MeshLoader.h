#pragma once

#include <string>

#include "assets/MaterialLoader.h"
#include "assets/PackFS.h"
#include "assets/ResourceLoader.h"
#include "render/VertexBuffer.h"

// Loads MESH1 files: "MESH1", a vertex count and 36-byte vertices, a subset count and per
// subset a material name, a triangle count and 16-bit indices. All little-endian, unpadded.
class MeshLoader final : public ResourceLoader<Mesh> {
public:
    MaterialLoader materials;  // the materials the loaded meshes name

    // A new mesh from an opened file, read from its current position; throws a text on failure.
    Mesh* read(MemFile& file);

protected:
    Mesh* load(std::string name) override;
};
