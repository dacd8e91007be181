#pragma once

#include "platform/gfx/d3d9.h"

struct SDL_Window;

// A device on a hidden window of its own, for tests, tools and benchmarks that draw without
// the windows stand-in. Uses SDL's off-screen video driver unless SDL_VIDEODRIVER names
// another or SDL video is already running. Throws a text when no device can be made.
// The back buffer has width x height; a render size other than 0 x 0 rasterises it at that
// size (see setRenderSize in BackBuffer.h).
class OffscreenDevice {
public:
    explicit OffscreenDevice(UINT width = 800, UINT height = 600, bool vsync = false, UINT renderWidth = 0,
                             UINT renderHeight = 0);
    ~OffscreenDevice();
    OffscreenDevice(const OffscreenDevice&) = delete;
    OffscreenDevice& operator=(const OffscreenDevice&) = delete;

    IDirect3DDevice9* device() const { return device_; }
    HWND window() { return &window_; }

private:
    WindowObject window_;
    IDirect3D9* direct3d_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
};
