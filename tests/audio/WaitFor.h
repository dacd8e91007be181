#pragma once

#include <chrono>
#include <functional>
#include <thread>

// Polls until cond holds or a generous bound passes (the machine is shared and slow at times);
// false when the bound passed first.
inline bool waitFor(const std::function<bool()>& cond,
                    std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
