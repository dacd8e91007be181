#pragma once

#include "platform/gfx/d3d9.h"

// An image turned into a device texture. Owned by the texture loaders, which release it.
struct Texture {
    IDirect3DTexture9* texture = nullptr;

    Texture() = default;
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    ~Texture() {
        if (texture != nullptr) texture->Release();
    }
};
