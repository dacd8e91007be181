/*
 * Fills each GlApi pointer by name through SDL_GL_GetProcAddress, and reports whether every lookup
 * found its entry point.
 */
#include "platform/gfx/GlApi.h"

#include <SDL.h>

bool GlApi::load() {
    bool complete = true;
// A miss only clears the result, so every later entry point is still fetched.
#define VELMORA_GL_LOAD(type, name)                                                \
    name = reinterpret_cast<type>(SDL_GL_GetProcAddress(#name));                   \
    if (!name) complete = false;
    VELMORA_GL_FUNCTIONS(VELMORA_GL_LOAD)
#undef VELMORA_GL_LOAD
    return complete;
}
