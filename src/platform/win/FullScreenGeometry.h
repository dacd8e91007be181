#pragma once

struct SDL_Window;

namespace winstandin {

// A full-screen window on an X server without a window manager keeps its old size: SDL asks
// the window manager for full screen and then draws as if it had been granted. Where that
// happened, the window is moved and resized to cover its display itself. Nothing changes
// where the window already has the size SDL expects (a window manager did the work) or on
// other video drivers.
void coverDisplayIfFullScreen(SDL_Window* window);

}  // namespace winstandin
