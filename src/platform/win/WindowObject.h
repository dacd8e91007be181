#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/WinTypes.h"

struct SDL_Window;

// What a window handle points at. The windows stand-in owns these; the graphics stand-in
// only needs the SDL window to create its context on.
struct WindowObject {
    SDL_Window* sdl = nullptr;
    std::uint32_t sdlId = 0;      // SDL's id of the window, to route its events here
    std::string className;
    std::string title;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    // Where the window was made, or was before SetWindowFullScreen took it to full screen.
    int windowedX = 0, windowedY = 0, windowedWidth = 0, windowedHeight = 0;
    // The messages other processes may send this window (ChangeWindowMessageFilterEx); none
    // until the window names them.
    std::vector<UINT> allowedFromOtherProcesses;
    // A window of another process, found through the cross-process hooks: it has no SDL
    // window and no procedure here; `remote` is owned by the layer that made it.
    void* remote = nullptr;
};
