/*
 * Keeps window classes in a map keyed by name and live windows as owned objects in a vector in
 * creation order. A handle is the raw address of its owned object, so each window lookup is a
 * linear scan that compares addresses or fields. Classes and windows are linked only by the class
 * name copied into each window, which removeClass checks before erasing.
 */
#include "platform/win/WindowRegistry.h"

#include <algorithm>

namespace winstandin {

bool WindowRegistry::addClass(const std::string& name, WindowClass windowClass) {
    // try_emplace leaves an existing entry untouched, so registering a taken name fails and the
    // first procedure stays.
    return classes_.try_emplace(name, windowClass).second;
}

const WindowRegistry::WindowClass* WindowRegistry::findClass(const std::string& name) const {
    auto it = classes_.find(name);
    return it == classes_.end() ? nullptr : &it->second;
}

bool WindowRegistry::removeClass(const std::string& name) {
    // A class stays registered while any window made from it lives; the check compares names only.
    for (const auto& window : windows_)
        if (window->className == name) return false;
    return classes_.erase(name) > 0;
}

HWND WindowRegistry::add(std::unique_ptr<WindowObject> window) {
    windows_.push_back(std::move(window));
    return windows_.back().get();
}

std::unique_ptr<WindowObject> WindowRegistry::remove(HWND window) {
    auto it = std::find_if(windows_.begin(), windows_.end(), [window](const auto& w) { return w.get() == window; });
    if (it == windows_.end()) return nullptr;
    std::unique_ptr<WindowObject> taken = std::move(*it);
    // Erasing shifts later windows down and keeps creation order, so focus() passes to the next
    // oldest window.
    windows_.erase(it);
    return taken;
}

bool WindowRegistry::contains(HWND window) const {
    // Handles are compared as addresses and never dereferenced, so a stale or foreign handle is
    // simply not found.
    if (window == nullptr) return false;
    return std::any_of(windows_.begin(), windows_.end(), [window](const auto& w) { return w.get() == window; });
}

HWND WindowRegistry::bySdlId(std::uint32_t id) const {
    for (const auto& window : windows_)
        if (window->sdlId == id) return window.get();
    return nullptr;
}

HWND WindowRegistry::find(const char* className, const char* title) const {
    // A null name matches every window, so find(nullptr, nullptr) returns the oldest window.
    auto matches = [](const char* wanted, const std::string& actual) { return wanted == nullptr || actual == wanted; };
    for (const auto& window : windows_)
        if (matches(className, window->className) && matches(title, window->title)) return window.get();
    return nullptr;
}

HWND WindowRegistry::focus() const { return windows_.empty() ? nullptr : windows_.front().get(); }

std::vector<HWND> WindowRegistry::windows() const {
    std::vector<HWND> out;
    out.reserve(windows_.size());
    for (const auto& window : windows_) out.push_back(window.get());
    return out;
}

}  // namespace winstandin
