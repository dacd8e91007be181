#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "platform/win/WinTypes.h"

// Where the windows of this process meet those of other processes. The cross-process layer
// installs these; every hook is optional and the stand-in works locally without them.
// Only finding windows and sending messages cross processes; posting does not.
struct CrossProcessHooks {
    // A window became findable (right after its creation) or stops being findable (right
    // before its destruction).
    std::function<void(HWND)> windowCreated;
    std::function<void(HWND)> windowDestroyed;
    // Called at the start of every PeekMessageA, on the thread that pumps messages: serve
    // requests of other processes here (by calling the local window procedures).
    std::function<void()> serviceRequests;
    // FindWindowA falls through to this when no window of this process matches; null class or
    // title match any. Returns a handle the layer owns (its WindowObject has `remote` set), or null.
    std::function<HWND(LPCSTR className, LPCSTR title)> findWindow;
    // SendMessageA to a window that is not one of this process's own. Returns the result of
    // the other process's procedure (0 when it cannot be reached).
    std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> sendMessage;
    // The same with a bound on the wait; nullopt when the window could not be reached or did
    // not answer in time.
    std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM, std::chrono::milliseconds)> sendMessageTimeout;
};

// Replaces the installed hooks (an empty struct removes them).
void setCrossProcessHooks(CrossProcessHooks hooks);
const CrossProcessHooks& crossProcessHooks();
