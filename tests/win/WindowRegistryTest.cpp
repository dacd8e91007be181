// The registry of this process's windows on its own, without SDL: the order the message
// queue relies on (the oldest window takes keys no window claims) and who owns a window.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/win/WindowRegistry.h"

using winstandin::WindowRegistry;

namespace {

std::unique_ptr<WindowObject> window(std::uint32_t sdlId, const char* className, const char* title) {
    auto w = std::make_unique<WindowObject>();
    w->sdlId = sdlId;
    w->className = className;
    w->title = title;
    return w;
}

TEST(WindowRegistry, KeepsCreationOrderThroughRemovalsAndHandsRemovedWindowsBack) {
    WindowRegistry registry;
    EXPECT_EQ(registry.focus(), nullptr);
    HWND first = registry.add(window(5, "a", "one"));
    HWND second = registry.add(window(6, "b", "two"));
    HWND third = registry.add(window(7, "a", "three"));
    EXPECT_EQ(registry.windows(), (std::vector<HWND>{first, second, third}));
    EXPECT_EQ(registry.focus(), first);
    EXPECT_EQ(registry.find("a", nullptr), first);
    EXPECT_EQ(registry.find(nullptr, "three"), third);
    EXPECT_EQ(registry.find("b", "three"), nullptr);

    std::unique_ptr<WindowObject> removed = registry.remove(first);
    ASSERT_EQ(removed.get(), first);
    EXPECT_EQ(registry.remove(first), nullptr); // a second removal finds nothing
    EXPECT_EQ(registry.focus(), second);
    EXPECT_EQ(registry.windows(), (std::vector<HWND>{second, third}));
    EXPECT_EQ(registry.find("a", nullptr), third);
    EXPECT_FALSE(registry.contains(first));
    EXPECT_FALSE(registry.contains(nullptr));
    EXPECT_EQ(registry.bySdlId(5), nullptr);
    EXPECT_EQ(registry.bySdlId(7), third);

    // A handle it never made (a device's own window, another process's) is not one of its own.
    WindowObject stranger;
    stranger.sdlId = 6;
    EXPECT_FALSE(registry.contains(&stranger));
    EXPECT_EQ(registry.remove(&stranger), nullptr);
    EXPECT_EQ(registry.bySdlId(6), second);
}

} // namespace
