// The windows stand-in's windows over SDL2: GetModuleHandleA, LoadCursorA and ShowCursor,
// RegisterClassA and UnregisterClassA (a class is a name, a style and a procedure),
// CreateWindowExA (an OpenGL-capable SDL window; WS_VISIBLE shows it, WS_POPUP takes off the
// frame, WS_THICKFRAME makes it resizable), SetWindowFullScreen (ours), DestroyWindow,
// FindWindowA, SendMessageA, SendMessageTimeoutA and ChangeWindowMessageFilterEx, in this
// process first and then through CrossProcessHooks. Leaves out window positions and sizes
// after creation (MoveWindow, SetWindowPos), window long values, parent and child windows,
// and the extended styles (accepted, not used).

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <memory>
#include <string>

#include "platform/win/CrossProcessGlue.h"
#include "platform/win/CrossProcessHooks.h"
#include "platform/win/FullScreenGeometry.h"
#include "platform/win/WinApi.h"
#include "platform/win/WinTestHooks.h"
#include "platform/win/WindowRegistry.h"

// Handles that only need to be distinct and non-null.
struct ModuleObject {};
struct CursorObject {};

namespace {

using winstandin::WindowRegistry;

// The one registry: made with the first class or window, kept to the end of the process.
// Only the functions below add and remove; the rest of the stand-in reads it.
WindowRegistry& registry() {
    static WindowRegistry instance;
    return instance;
}

CrossProcessHooks& hooks() {
    // Windows are findable from other processes of the same user unless tests replace this.
    static CrossProcessHooks installed = standardCrossProcessHooks();
    return installed;
}

int createFailuresPending = 0;
int cursorCount = 0;

void applyCursor() {
    if (winstandin::videoActive()) SDL_ShowCursor(cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
}

// SDL's video driver and the GL library are opened with the first window and stay open for
// the rest of the process: closing them would unload and reload the GL driver libraries with
// every window, and the GL driver keeps process-lifetime allocations of its own.
bool initVideo() {
    static bool ready = false;
    if (!ready) {
        ready = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (ready) SDL_GL_LoadLibrary(nullptr);
    }
    return ready;
}

}  // namespace

namespace winstandin {

const WindowRegistry& localWindows() { return registry(); }

}  // namespace winstandin

void setCrossProcessHooks(CrossProcessHooks installed) { hooks() = std::move(installed); }
const CrossProcessHooks& crossProcessHooks() { return hooks(); }

void failNextCreateWindow(int count) { createFailuresPending = count; }

HMODULE GetModuleHandleA(LPCSTR moduleName) {
    static ModuleObject self;
    return moduleName == nullptr ? &self : nullptr;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR cursorName) {
    static CursorObject arrow;
    return instance == nullptr && cursorName == IDC_ARROW ? &arrow : nullptr;
}

int ShowCursor(BOOL show) {
    cursorCount += show ? 1 : -1;
    applyCursor();
    return cursorCount;
}

ATOM RegisterClassA(const WNDCLASSA* windowClass) {
    if (windowClass == nullptr || windowClass->lpfnWndProc == nullptr ||
        windowClass->lpszClassName == nullptr || *windowClass->lpszClassName == '\0')
        return 0;
    if (!registry().addClass(windowClass->lpszClassName, {windowClass->style, windowClass->lpfnWndProc})) return 0;
    // Atoms only need to be non-zero and distinct while registered.
    return static_cast<ATOM>(0xC000u + registry().classCount());
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
    if (className == nullptr) return FALSE;
    return registry().removeClass(className) ? TRUE : FALSE;
}

HWND CreateWindowExA(DWORD, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width,
                     int height, HWND, HMENU, HINSTANCE, void*) {
    if (createFailuresPending > 0) {
        --createFailuresPending;
        return nullptr;
    }
    if (className == nullptr) return nullptr;
    const WindowRegistry::WindowClass* found = registry().findClass(className);
    if (found == nullptr) return nullptr;
    if (!initVideo()) return nullptr;

    // The show must not be interrupted by the screen saver, nor its window closing leave SDL
    // to decide on quitting: close requests become WM_SYSCOMMAND messages instead.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    Uint32 flags = SDL_WINDOW_OPENGL;
    flags |= (style & WS_VISIBLE) ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    if (style & WS_POPUP) flags |= SDL_WINDOW_BORDERLESS;
    if (style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
    if (x == CW_USEDEFAULT || y == CW_USEDEFAULT) x = y = SDL_WINDOWPOS_CENTERED;
    SDL_Window* sdl = SDL_CreateWindow(title ? title : "", x, y, width, height, flags);
    if (sdl == nullptr) return nullptr;
    SDL_DisableScreenSaver();

    auto window = std::make_unique<WindowObject>();
    window->sdl = sdl;
    window->sdlId = SDL_GetWindowID(sdl);
    window->className = className;
    window->title = title ? title : "";
    window->proc = found->proc;
    window->style = style;
    SDL_GetWindowPosition(sdl, &window->windowedX, &window->windowedY);
    SDL_GetWindowSize(sdl, &window->windowedWidth, &window->windowedHeight);
    HWND handle = registry().add(std::move(window));
    applyCursor();
    if (hooks().windowCreated) hooks().windowCreated(handle);
    return handle;
}

BOOL SetWindowFullScreen(HWND window, BOOL fullScreen) {
    if (!registry().contains(window)) return FALSE;
    const bool isFull = (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_FULLSCREEN) != 0;
    if (fullScreen && !isFull) {
        SDL_GetWindowPosition(window->sdl, &window->windowedX, &window->windowedY);
        SDL_GetWindowSize(window->sdl, &window->windowedWidth, &window->windowedHeight);
    }
    if (SDL_SetWindowFullscreen(window->sdl, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return FALSE;
    if (fullScreen) {
        winstandin::coverDisplayIfFullScreen(window->sdl);
    } else if (isFull) {
        // Without a window manager nobody restores the size the window had (see
        // coverDisplayIfFullScreen): set it again.
        SDL_SetWindowSize(window->sdl, window->windowedWidth, window->windowedHeight);
        SDL_SetWindowPosition(window->sdl, window->windowedX, window->windowedY);
    }
    return TRUE;
}

BOOL DestroyWindow(HWND window) {
    if (!registry().contains(window)) return FALSE;
    window->proc(window, WM_DESTROY, 0, 0);
    if (hooks().windowDestroyed) hooks().windowDestroyed(window);
    winstandin::forgetMessagesFor(window);
    std::unique_ptr<WindowObject> gone = registry().remove(window);
    SDL_DestroyWindow(gone->sdl);
    return TRUE;
}

HWND FindWindowA(LPCSTR className, LPCSTR title) {
    if (HWND window = registry().find(className, title)) return window;
    if (hooks().findWindow) return hooks().findWindow(className, title);
    return nullptr;
}

LRESULT SendMessageTimeoutA(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT, UINT timeoutMs,
                            DWORD_PTR* result) {
    std::optional<LRESULT> answer;
    if (registry().contains(window)) {
        answer = window->proc(window, message, wParam, lParam);
    } else if (window != nullptr && hooks().sendMessageTimeout) {
        answer = hooks().sendMessageTimeout(window, message, wParam, lParam, std::chrono::milliseconds(timeoutMs));
    }
    if (answer && result != nullptr) *result = static_cast<DWORD_PTR>(*answer);
    return answer ? 1 : 0;
}

BOOL ChangeWindowMessageFilterEx(HWND window, UINT message, DWORD action, void*) {
    if (!registry().contains(window)) return FALSE;
    std::vector<UINT>& allowed = window->allowedFromOtherProcesses;
    const auto it = std::find(allowed.begin(), allowed.end(), message);
    if (action == MSGFLT_RESET) {
        allowed.clear();
    } else if (action == MSGFLT_ALLOW) {
        if (it == allowed.end()) allowed.push_back(message);
    } else if (action == MSGFLT_DISALLOW) {
        if (it != allowed.end()) allowed.erase(it);
    } else {
        return FALSE;
    }
    return TRUE;
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (registry().contains(window)) return window->proc(window, message, wParam, lParam);
    // Any other handle may be one of the cross-process layer's; it knows its own handles and
    // answers 0 for the rest (a stale handle is never dereferenced here).
    if (window != nullptr && hooks().sendMessage) return hooks().sendMessage(window, message, wParam, lParam);
    return 0;
}
