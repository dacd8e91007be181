#pragma once

#include "assets/TextureLoader.h"
#include "render/ScreenImage.h"
#include "vocab/AssetNames.h"

// The picture shown while the show loads. Building it sets linear filtering on every texture
// stage, loads "load.png" and draws it once, opaque and full-screen, then presents it; the
// back buffer is not cleared first. Throws the loader's text, or "Lost device." when Present
// reports a lost device.
class LoadingScreen {
public:
    static constexpr const char* fileName = assetnames::loadingImage;

    explicit LoadingScreen(TextureLoader& textures);

    ScreenImage image;
};
