// The windows stand-in's message queue: PeekMessageA (SDL events become WM_KEYDOWN/UP,
// WM_SYSKEYDOWN/UP with Alt held, and WM_SYSCOMMAND/SC_CLOSE for closing the window),
// TranslateMessage, DispatchMessageA, PostMessageA, PostQuitMessage, DefWindowProcA (SC_CLOSE
// and Alt+F4 become WM_CLOSE, WM_CLOSE destroys the window) and GetAsyncKeyState. Leaves out
// GetMessageA and waiting for messages, WM_CHAR, mouse and focus messages, and the default
// processing of every other message (DefWindowProcA returns 0).

#include <SDL.h>

#include <array>
#include <deque>

#include "platform/win/CrossProcessHooks.h"
#include "platform/win/FullScreenGeometry.h"
#include "platform/win/WinApi.h"
#include "platform/win/WinTestHooks.h"
#include "platform/win/WindowRegistry.h"

namespace {

// Messages in posting order; PeekMessageA takes the first one that passes its filter, so among
// matches the earliest post is read first.
std::deque<MSG>& queue() {
    static std::deque<MSG> messages;
    return messages;
}

// Kept out of the queue so WM_QUIT is only handed out once no queued message matches the filter; a
// second PostQuitMessage replaces the code.
bool quitPending = false;
int quitCode = 0;

struct KeyState {
    bool down = false;
    bool pressedSinceQuery = false;
};
// Indexed by virtual key; virtualKeyOf returns only codes below 256.
std::array<KeyState, 256> keys{};

// Letters, digits and F1-F12 are mapped by offset from the first key of their run: SDLK_c gives
// 'A' + 2 = 'C', SDLK_F4 gives VK_F1 + 3 = VK_F4.
int virtualKeyOf(const SDL_Keysym& key) {
    const SDL_Keycode code = key.sym;
    if (code >= SDLK_a && code <= SDLK_z) return 'A' + (code - SDLK_a);
    if (code >= SDLK_0 && code <= SDLK_9) return '0' + (code - SDLK_0);
    if (code >= SDLK_F1 && code <= SDLK_F12) return VK_F1 + (code - SDLK_F1);
    switch (code) {
        case SDLK_ESCAPE: return VK_ESCAPE;
        case SDLK_RETURN: case SDLK_KP_ENTER: return VK_RETURN;
        case SDLK_SPACE: return VK_SPACE;
        case SDLK_BACKSPACE: return VK_BACK;
        case SDLK_TAB: return VK_TAB;
        case SDLK_LSHIFT: case SDLK_RSHIFT: return VK_SHIFT;
        case SDLK_LCTRL: case SDLK_RCTRL: return VK_CONTROL;
        case SDLK_LALT: case SDLK_RALT: return VK_MENU;
        case SDLK_PAUSE: return VK_PAUSE;
        case SDLK_PAGEUP: return VK_PRIOR;
        case SDLK_PAGEDOWN: return VK_NEXT;
        case SDLK_END: return VK_END;
        case SDLK_HOME: return VK_HOME;
        case SDLK_LEFT: return VK_LEFT;
        case SDLK_UP: return VK_UP;
        case SDLK_RIGHT: return VK_RIGHT;
        case SDLK_DOWN: return VK_DOWN;
        case SDLK_INSERT: return VK_INSERT;
        case SDLK_DELETE: return VK_DELETE;
        default: return VK_OEM_UNKNOWN;
    }
}

void post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    queue().push_back(MSG{window, message, wParam, lParam, timeGetTime()});
}

// Key events go to the window they name, or else to the focus window; with no window at all
// only the key state changes.
HWND keyTarget(std::uint32_t sdlId) {
    if (HWND window = winstandin::localWindows().bySdlId(sdlId)) return window;
    return winstandin::localWindows().focus();
}

void translate(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const bool down = event.type == SDL_KEYDOWN;
            const int vk = virtualKeyOf(event.key.keysym);
            if (down) {
                // Set on every press, auto-repeats included, and cleared only when
                // GetAsyncKeyState reads the key.
                keys[vk].pressedSinceQuery = true;
            }
            // SDL auto-repeat sends further key-downs with no key-up between them, so wasDown
            // marks those as repeats.
            const bool wasDown = keys[vk].down;
            keys[vk].down = down;
            // Keys pressed with Alt held, and Alt itself, are system keys.
            const bool alt = (event.key.keysym.mod & KMOD_ALT) != 0 || vk == VK_MENU;
            // Repeat count 1 in the low word and the scancode's low byte in bits 16-23; releasing
            // A (scancode 4) without Alt gives 0x00040001 | 3 << 30 = 0xC0040001.
            LPARAM lParam = 1 | (LPARAM(event.key.keysym.scancode & 0xFF) << 16);
            if (alt) lParam |= KF_ALTDOWN_BIT;
            if (wasDown) lParam |= KF_REPEAT_BIT;
            if (!down) lParam |= LPARAM(3) << 30;
            UINT message = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
            if (HWND target = keyTarget(event.key.windowID))
                post(target, message, static_cast<WPARAM>(vk), lParam);
            break;
        }
        case SDL_WINDOWEVENT:
            if (HWND window = winstandin::localWindows().bySdlId(event.window.windowID)) {
                // Closing goes through WM_SYSCOMMAND rather than straight to WM_CLOSE, so the
                // window procedure sees the request and DefWindowProcA turns it into WM_CLOSE.
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) post(window, WM_SYSCOMMAND, SC_CLOSE, 0);
                // Going full screen shows up as a size change.
                if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) winstandin::coverDisplayIfFullScreen(window->sdl);
            }
            break;
        case SDL_QUIT:
            // A termination request to the whole program (a signal, the session ending): every
            // window is asked to close, as if its close button had been pressed.
            for (HWND window : winstandin::localWindows().windows()) post(window, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
        default:
            break;
    }
}

// A null window matches every message; the range 0, 0 matches every message number, and any other
// range is inclusive at both ends.
bool inFilter(const MSG& msg, HWND window, UINT filterMin, UINT filterMax) {
    if (window != nullptr && msg.hwnd != window) return false;
    if (filterMin == 0 && filterMax == 0) return true;
    return msg.message >= filterMin && msg.message <= filterMax;
}

}  // namespace

namespace winstandin {

void pumpSdlEvents() {
    if (!videoActive()) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) translate(event);
}

void forgetMessagesFor(HWND window) {
    // Drops every queued message for the window, so none of them is returned by PeekMessageA once
    // it is gone.
    std::erase_if(queue(), [window](const MSG& msg) { return msg.hwnd == window; });
}

}  // namespace winstandin

void resetMessageState() {
    queue().clear();
    quitPending = false;
    quitCode = 0;
    keys = {};
}

BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (msg == nullptr) return FALSE;
    if (const auto& serve = crossProcessHooks().serviceRequests) serve();
    winstandin::pumpSdlEvents();
    auto& messages = queue();
    for (auto it = messages.begin(); it != messages.end(); ++it) {
        if (!inFilter(*it, window, filterMin, filterMax)) continue;
        *msg = *it;
        if (removeFlags & PM_REMOVE) messages.erase(it);
        return TRUE;
    }
    // The window filter is not applied to WM_QUIT, which has no window, only the range; with
    // PM_NOREMOVE it stays pending for the next call.
    if (quitPending && inFilter(MSG{nullptr, WM_QUIT, 0, 0, 0}, nullptr, filterMin, filterMax)) {
        *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(quitCode), 0, timeGetTime()};
        if (removeFlags & PM_REMOVE) quitPending = false;
        return TRUE;
    }
    return FALSE;
}

BOOL TranslateMessage(const MSG* msg) {
    if (msg == nullptr) return FALSE;
    switch (msg->message) {
        case WM_KEYDOWN: case WM_KEYUP: case WM_SYSKEYDOWN: case WM_SYSKEYUP: return TRUE;
        default: return FALSE;
    }
}

LRESULT DispatchMessageA(const MSG* msg) {
    // A handle not in the registry, such as a destroyed window, is not called and yields 0.
    if (msg == nullptr || !winstandin::localWindows().contains(msg->hwnd)) return 0;
    return msg->hwnd->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!winstandin::localWindows().contains(window)) return FALSE;
    post(window, message, wParam, lParam);
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    quitPending = true;
    quitCode = exitCode;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SYSCOMMAND:
            // The low four bits are masked off, so 0xF061 counts as SC_CLOSE too; the procedure
            // gets WM_CLOSE and may handle it instead of letting the window be destroyed.
            if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageA(window, WM_CLOSE, 0, 0);
            return 0;
        case WM_SYSKEYDOWN:
            // Alt+F4 starts a chain through SendMessageA: WM_SYSCOMMAND, then WM_CLOSE, then
            // DestroyWindow, each later step happening only when the procedure hands the earlier
            // message on to DefWindowProcA.
            if (wParam == static_cast<WPARAM>(VK_F4) && (lParam & KF_ALTDOWN_BIT) != 0)
                SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
            return 0;
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        default:
            return 0;
    }
}

SHORT GetAsyncKeyState(int virtualKey) {
    // Codes outside 0-255 would index past the key table, so they read as 0.
    if (virtualKey < 0 || virtualKey > 255) return 0;
    // Pumping here keeps the state current for callers that poll keys without peeking; any key
    // messages it produces are queued as well.
    winstandin::pumpSdlEvents();
    KeyState& key = keys[static_cast<std::size_t>(virtualKey)];
    // A key held down and pressed since the last query gives 0x8001, negative as a SHORT; the next
    // query, with the key still held, gives 0x8000.
    int state = (key.down ? 0x8000 : 0) | (key.pressedSinceQuery ? 1 : 0);
    key.pressedSinceQuery = false;
    return static_cast<SHORT>(state);
}
