#include "platform/win/CrossProcessGlue.h"

#include "platform/win/CrossProcessWindows.h"
#include "platform/win/WindowObject.h"

#include <map>
#include <memory>
#include <string>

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

}  // namespace

CrossProcessHooks standardCrossProcessHooks() {
    CrossProcessHooks hooks;
    hooks.windowCreated = [](HWND window) {
        layer().publish(window, window->className, window->title,
                        [window](unsigned message, std::uintptr_t wParam, std::intptr_t lParam) -> std::intptr_t {
                            return window->proc != nullptr ? window->proc(window, message, wParam, lParam) : 0;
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
        // Only handles this layer gave out are followed; anything else is not a window here.
        for (const auto& [path, remote] : remoteWindows()) {
            if (&remote->object == window) {
                return layer().send(remote->address, message, wParam, lParam).value_or(0);
            }
        }
        return 0;
    };
    return hooks;
}
