#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/win/WindowObject.h"

// SDL events as the video driver would deliver them, for tests that drive windows of the
// windows stand-in. A null window sends keys to no window in particular (the focus window).

inline void pushKey(HWND window, Uint32 type, SDL_Keycode key, Uint16 mod = KMOD_NONE) {
    SDL_Event event{};
    event.type = type;
    event.key.windowID = window ? window->sdlId : 0;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    event.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

// The window manager's close request (the close button).
inline void pushClose(HWND window) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    event.window.windowID = window->sdlId;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}
