/*
 * Decodes a named asset's bytes into a device texture. A missing file or a failed decode becomes a
 * thrown text, and the file is closed before the result is checked.
 */
#include "assets/TextureLoader.h"

#include <memory>

#include "assets/PackFS.h"
#include "core/MessageText.h"
#include "platform/gfx/d3d9.h"

Texture* TextureLoader::load(std::string name) {
    MemFile* file = PackFS::open(name.c_str());
    if (file == nullptr) throw PackFS::failureText("file not found: " + nameForMessage(name));
    auto texture = std::make_unique<Texture>();
    const HRESULT hr = D3DXCreateTextureFromFileInMemory(g_device, file->data, file->size, &texture->texture);
    PackFS::close(file);
    if (FAILED(hr)) {
        texture->texture = nullptr;
        throw "failed to load " + nameForMessage(name) + ": " + D3DXGetLastImageError();
    }
    return texture.release();
}
