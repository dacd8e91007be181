#pragma once

#include "platform/gfx/d3d9.h"
#include "platform/win/WinApi.h"

class MusicPlayer;
class SyncTracks;

// The show's only window and its Direct3D 9 device. The constructor registers the window
// class "d3d9", opens a borderless window of the back-buffer size and creates the device on
// it; the destructor undoes all of it. The window procedure reaches the one instance through
// `current` and obeys the tracker with `paused`, `music` and `tracks`.
class GraphicsDevice {
public:
    static constexpr const char* className = "d3d9";

    // Throws "CreateWindowEx failed", "Direct3DCreate9() failed",
    // "GetAdapterDisplayMode() failed" (windowed only) or "CreateDevice() failed"; whatever was
    // already created is released again before the text is thrown.
    GraphicsDevice(const char* title, unsigned width, unsigned height, D3DFORMAT fullScreenFormat,
                   bool fullScreen);
    ~GraphicsDevice();
    GraphicsDevice(const GraphicsDevice&) = delete;
    GraphicsDevice& operator=(const GraphicsDevice&) = delete;

    HINSTANCE moduleHandle = nullptr;
    IDirect3D9* direct3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    HWND window = nullptr;
    bool paused = false;
    MusicPlayer* music = nullptr;  // not owned; set once the music exists
    SyncTracks* tracks = nullptr;  // not owned; set once the sync tracks exist

    // The one instance, from the end of its constructor to its destructor.
    static GraphicsDevice* current;

private:
    void release(bool showCursor);
};
