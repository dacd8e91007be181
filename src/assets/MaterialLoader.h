#pragma once

#include <string>

#include "assets/PackFS.h"
#include "assets/ResourceLoader.h"
#include "assets/TextureLoader.h"
#include "render/Material.h"

// Loads material files: an XML root whose direct children set colours, depth, culling,
// blending and the two textures of a Material.
class MaterialLoader final : public ResourceLoader<Material> {
public:
    TextureLoader textures;  // the textures the loaded materials name

    // A new material from an opened file's XML text; throws a text on failure.
    Material* read(const MemFile& file);

protected:
    Material* load(std::string name) override;
};
