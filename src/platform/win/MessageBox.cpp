// MessageBoxA: the text always goes to standard error, and to an SDL message box where a
// display can show one (tests install a sink instead). Leaves out buttons other than
// OK, icons and the answer (it always returns IDOK).

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win/WinApi.h"
#include "platform/win/WinTestHooks.h"

namespace {

std::function<void(const std::string&, const std::string&)>& sink() {
    static std::function<void(const std::string&, const std::string&)> installed;
    return installed;
}

bool named(const char* value, const char* wanted) {
    return value != nullptr && std::strcmp(value, wanted) == 0;
}

// A box needs a real display: not SDL's off-screen or dummy drivers, and an X or Wayland
// server to talk to.
bool canShowBox() {
    const char* driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : std::getenv("SDL_VIDEODRIVER");
    if (named(driver, "offscreen") || named(driver, "dummy") || named(driver, "evdev")) return false;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

}  // namespace

void setMessageBoxSink(std::function<void(const std::string&, const std::string&)> installed) {
    sink() = std::move(installed);
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT) {
    const std::string message = text ? text : "";
    const std::string title = caption ? caption : "Error";
    if (sink()) {
        sink()(message, title);
        return IDOK;
    }
    std::fprintf(stderr, "%s: %s\n", title.c_str(), message.c_str());
    std::fflush(stderr);
    if (canShowBox()) {
        SDL_Window* parent = owner != nullptr ? owner->sdl : nullptr;
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), message.c_str(), parent);
    }
    return IDOK;
}
