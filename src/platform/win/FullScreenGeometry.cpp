/*
 * Moves and resizes a full-screen SDL window onto its display's bounds when the X server reports a
 * different geometry, then raises it and flushes so the request reaches the server at once. Builds
 * without the X11 video driver make this a no-op.
 */
#include "platform/win/FullScreenGeometry.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace winstandin {

void coverDisplayIfFullScreen(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (window == nullptr || (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) == 0) return;
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo needs the version field filled in first.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;

    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &bounds) != 0) return;
    XWindowAttributes actual;
    if (!XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &actual)) return;
    if (actual.x == bounds.x && actual.y == bounds.y && actual.width == bounds.w && actual.height == bounds.h)
        return;
    XMoveResizeWindow(info.info.x11.display, info.info.x11.window, bounds.x, bounds.y,
                      static_cast<unsigned>(bounds.w), static_cast<unsigned>(bounds.h));
    XRaiseWindow(info.info.x11.display, info.info.x11.window);
    XFlush(info.info.x11.display);
#else
    static_cast<void>(window);
#endif
}

}  // namespace winstandin
