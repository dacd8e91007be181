#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/WindowObject.h"

namespace winstandin {

// The window classes of this process and the windows made from them. It owns every window
// CreateWindowExA makes, from creation until DestroyWindow, in creation order (the first is
// the focus window). Handles of other processes' windows (owned by the cross-process layer)
// and windows made for a device alone (OffscreenDevice, tests) are not in it: messages are
// neither queued nor delivered to them.
//
// One instance exists: the window functions (Window.cpp) make it with the first class or
// window, alone add and remove, and keep it to the end of the process; the message queue
// only looks windows up, through localWindows().
class WindowRegistry {
public:
    struct WindowClass {
        UINT style = 0;
        WNDPROC proc = nullptr;
    };

    // False when the name is taken.
    bool addClass(const std::string& name, WindowClass windowClass);
    const WindowClass* findClass(const std::string& name) const;
    // False for an unknown class and while a window of the class lives.
    bool removeClass(const std::string& name);
    std::size_t classCount() const { return classes_.size(); }

    HWND add(std::unique_ptr<WindowObject> window);
    // Takes a window out and hands it back (null when it is not one of these).
    std::unique_ptr<WindowObject> remove(HWND window);

    bool contains(HWND window) const;
    // The window behind an SDL window id, or null.
    HWND bySdlId(std::uint32_t id) const;
    // The first window with that class and title (null matches any), or null.
    HWND find(const char* className, const char* title) const;
    // The oldest window, or null.
    HWND focus() const;
    bool empty() const { return windows_.empty(); }
    // The windows in creation order (a copy: the caller may create or destroy meanwhile).
    std::vector<HWND> windows() const;

private:
    std::map<std::string, WindowClass> classes_;
    std::vector<std::unique_ptr<WindowObject>> windows_;
};

// The registry, for lookups by the rest of the windows stand-in.
const WindowRegistry& localWindows();
// True while at least one window holds SDL's video subsystem open.
inline bool videoActive() { return !localWindows().empty(); }

// Turns pending SDL events into queued messages and key states.
void pumpSdlEvents();
// Drops queued messages addressed to a window that is going away.
void forgetMessagesFor(HWND window);

}  // namespace winstandin
