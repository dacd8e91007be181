#include "platform/win/CrossProcessGlue.h"

#include "platform/win/CrossProcessWindows.h"
#include "platform/win/WindowObject.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Made on first use, so a process without windows never touches the directory.
CrossProcessWindows& layer() {
    static CrossProcessWindows instance;
    return instance;
}

// The handle of a window of another process: one per socket, kept for the process's life so
// that a handle FindWindowA gave out stays valid (messages to a vanished window give 0).
struct RemoteWindow {
    WindowObject object;
    CrossProcessWindows::Address address;
};

std::map<std::string, std::unique_ptr<RemoteWindow>>& remoteWindows() {
    static std::map<std::string, std::unique_ptr<RemoteWindow>> windows;
    return windows;
}

std::optional<LRESULT> sendTo(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                              std::optional<std::chrono::milliseconds> wait) {
    // Only handles this layer gave out are followed; anything else is not a window here.
    for (const auto& [path, remote] : remoteWindows()) {
        if (&remote->object == window) {
            return layer().send(remote->address, message, wParam, lParam, wait);
        }
    }
    return std::nullopt;
}

}  // namespace

CrossProcessHooks standardCrossProcessHooks() {
    CrossProcessHooks hooks;
    hooks.windowCreated = [](HWND window) {
        layer().publish(window, window->className, window->title,
                        [window](unsigned message, std::uintptr_t wParam, std::intptr_t lParam) -> std::intptr_t {
                            return window->proc != nullptr ? window->proc(window, message, wParam, lParam) : 0;
                        },
                        [window](unsigned message) {
                            const std::vector<UINT>& allowed = window->allowedFromOtherProcesses;
                            return std::find(allowed.begin(), allowed.end(), message) != allowed.end();
                        });
    };
    hooks.windowDestroyed = [](HWND window) { layer().withdraw(window); };
    hooks.serviceRequests = [] { layer().serviceRequests(); };
    hooks.findWindow = [](LPCSTR className, LPCSTR title) -> HWND {
        const auto address = layer().find(className, title);
        if (!address) {
            return nullptr;
        }
        std::unique_ptr<RemoteWindow>& slot = remoteWindows()[address->socketPath];
        if (!slot) {
            slot = std::make_unique<RemoteWindow>();
            slot->object.className = address->className;
            slot->object.title = address->title;
            slot->object.remote = slot.get();
        }
        slot->address = *address;
        return &slot->object;
    };
    hooks.sendMessage = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        return sendTo(window, message, wParam, lParam, std::nullopt).value_or(0);
    };
    hooks.sendMessageTimeout = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                  std::chrono::milliseconds wait) { return sendTo(window, message, wParam, lParam, wait); };
    return hooks;
}
