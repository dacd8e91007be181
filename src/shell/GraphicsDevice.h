#pragma once

#include "platform/gfx/d3d9.h"
#include "platform/win/WinApi.h"

class TrackerControl;

// The show's only window and its Direct3D 9 device. The constructor registers the window
// class "d3d9", opens a borderless window of the back-buffer size and creates the device on
// it; the destructor undoes all of it. The window procedure reaches the one instance through
// `current` and forwards the tracker's messages to its `trackerControl`.
class GraphicsDevice {
public:
    static constexpr const char* className = "d3d9";

    // How the picture reaches the screen beyond the back buffer; the defaults are the show's.
    struct Presentation {
        bool vsync = true;      // Present waits for the display's retrace
        bool resizable = false; // windowed: a framed window that can be resized, centred
        // Rendered at this size instead of the back buffer's (0: the back buffer's), or at the
        // desktop's; the back buffer's coordinates keep their meaning (see setRenderSize).
        unsigned renderWidth = 0;
        unsigned renderHeight = 0;
        bool renderAtDesktop = false;
    };

    // Throws "CreateWindowEx failed", "Direct3DCreate9() failed",
    // "GetAdapterDisplayMode() failed" (windowed or at the desktop's size) or "CreateDevice()
    // failed"; whatever was already created is released again before the text is thrown.
    GraphicsDevice(const char* title, unsigned width, unsigned height, D3DFORMAT fullScreenFormat,
                   bool fullScreen, const Presentation& presentation);
    GraphicsDevice(const char* title, unsigned width, unsigned height, D3DFORMAT fullScreenFormat,
                   bool fullScreen)
        : GraphicsDevice(title, width, height, fullScreenFormat, fullScreen, Presentation{}) {}
    ~GraphicsDevice();
    GraphicsDevice(const GraphicsDevice&) = delete;
    GraphicsDevice& operator=(const GraphicsDevice&) = delete;

    HINSTANCE moduleHandle = nullptr;
    IDirect3D9* direct3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    HWND window = nullptr;
    // Not owned; set once the music and the sync tracks exist (requests before are ignored).
    TrackerControl* trackerControl = nullptr;

    // Full screen at the desktop's size (cursor hidden) or the window of its own size.
    bool fullScreen() const { return fullScreen_; }
    void setFullScreen(bool on);

    // The one instance, from the end of its constructor to its destructor.
    static GraphicsDevice* current;

private:
    void release(bool showCursor);

    bool fullScreen_ = false;
};
