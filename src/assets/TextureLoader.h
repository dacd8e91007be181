#pragma once

#include <string>

#include "assets/ResourceLoader.h"
#include "render/Texture.h"

// Loads PNG and JPEG images by name into device textures (with a full mipmap chain).
class TextureLoader final : public ResourceLoader<Texture> {
protected:
    // Throws "file not found: " + name, or "failed to load " + name + ": " + the reason when the bytes are no
    // image or the device cannot take it.
    Texture* load(std::string name) override;
};
