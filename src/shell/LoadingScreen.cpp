#include "shell/LoadingScreen.h"

#include <string>

namespace {

// Every texture the show draws is filtered linearly; the stages keep these settings for the
// whole run.
Texture* setUpSamplersAndLoad(TextureLoader& textures) {
    for (DWORD stage = 0; stage < 8; ++stage) {
        g_device->SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        g_device->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        g_device->SetSamplerState(stage, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    }
    return textures.get(LoadingScreen::fileName);
}

}  // namespace

LoadingScreen::LoadingScreen(TextureLoader& textures) : image(setUpSamplersAndLoad(textures), 1.0f) {
    g_device->BeginScene();
    image.drawQuad(D3DBLEND_ONE, D3DBLEND_ZERO, 1.0f);
    g_device->EndScene();
    if (g_device->Present(nullptr, nullptr, nullptr, nullptr) == D3DERR_DEVICELOST)
        throw std::string("Lost device.");
}
