/*
 * Creates a hidden SDL OpenGL window and a Direct3D 9 device bound to it, for rendering with no
 * visible output. When a later step fails, the earlier ones are undone in reverse order before a
 * std::string is thrown. The destructor releases the same resources in the same reverse order.
 */
#include "platform/gfx/OffscreenDevice.h"

#include <SDL.h>

#include <cstdlib>
#include <string>

#include "platform/gfx/BackBuffer.h"

OffscreenDevice::OffscreenDevice(UINT width, UINT height, bool vsync, UINT renderWidth, UINT renderHeight) {
    // A render size applies only when both sides are nonzero; the window then takes that size,
    // while the back buffer keeps width x height.
    const bool resized = renderWidth != 0 && renderHeight != 0;
    // The offscreen driver is chosen only when video is not yet running and no driver was picked
    // through the environment.
    if (!SDL_WasInit(SDL_INIT_VIDEO) && !std::getenv("SDL_VIDEODRIVER"))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        throw std::string("SDL video could not start: ") + SDL_GetError();
    // The window's own buffer can then serve as the back buffer.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    // 24 depth bits and 8 stencil bits, matching the D24S8 auto depth-stencil format requested
    // from the device below.
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    window_.sdl = SDL_CreateWindow("Velmora", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                   int(resized ? renderWidth : width), int(resized ? renderHeight : height),
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window_.sdl) {
        std::string error = std::string("no window for the off-screen device: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw error;
    }
    direct3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp;
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    pp.PresentationInterval = vsync ? D3DPRESENT_INTERVAL_DEFAULT : D3DPRESENT_INTERVAL_IMMEDIATE;
    // The window_ wrapper is passed where CreateDevice expects its focus window.
    if (!direct3d_ || FAILED(direct3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &window_,
                                                     D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device_))) {
        if (direct3d_) direct3d_->Release();
        SDL_DestroyWindow(window_.sdl);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw std::string("no OpenGL device could be created off-screen");
    }
    // setRenderSize runs only when a render size was given; on failure, everything created so far
    // is released.
    if (resized && !setRenderSize(device_, renderWidth, renderHeight)) {
        device_->Release();
        direct3d_->Release();
        SDL_DestroyWindow(window_.sdl);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw std::string("the off-screen device cannot render at ") + std::to_string(renderWidth) + " x " +
            std::to_string(renderHeight);
    }
}

OffscreenDevice::~OffscreenDevice() {
    if (device_) device_->Release();
    if (direct3d_) direct3d_->Release();
    if (window_.sdl) SDL_DestroyWindow(window_.sdl);
    // Pairs with the SDL_InitSubSystem call in the constructor.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
