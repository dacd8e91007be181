#pragma once

struct SDL_Window;

// What a window handle points at. The windows stand-in owns these; the graphics stand-in
// only needs the SDL window to create its context on.
struct WindowObject {
    SDL_Window* sdl = nullptr;
};

using HWND = WindowObject*;
