#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/CrossProcessHooks.h"
#include "platform/win/WinApi.h"
#include "platform/win/WinTestHooks.h"

// Records what the test window's procedure receives; forwards everything to DefWindowProcA
// except WM_CLOSE, which ends the run as the show's own procedure does.
struct Received {
    UINT message;
    WPARAM wParam;
};
// Being inline, this is one list shared by every test file; SetUp clears it.
inline std::vector<Received> received;

inline LRESULT recordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    received.push_back({message, wParam});
    if (message == WM_CLOSE) {
        PostQuitMessage(0);
        return 0;
    }
    // WM_USER answers twice its wParam so that SendMessageA results can be checked: for example,
    // 21 gives 42.
    if (message == WM_USER) return static_cast<LRESULT>(wParam * 2);
    return DefWindowProcA(window, message, wParam, lParam);
}

class WinTest : public ::testing::Test {
protected:
    static constexpr const char* kClass = "test-class";

    void SetUp() override {
        received.clear();
        // The queue and key state are reset before the test begins, so messages or key state left
        // by an earlier test cannot leak into it.
        resetMessageState();
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = recordingProc;
        windowClass.lpszClassName = kClass;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        ASSERT_NE(RegisterClassA(&windowClass), 0);
    }

    void TearDown() override {
        for (HWND window : created) DestroyWindow(window);
        EXPECT_TRUE(UnregisterClassA(kClass, GetModuleHandleA(nullptr)));
        setCrossProcessHooks({});
        failNextCreateWindow(0);
        resetMessageState();
    }

    HWND makeWindow(const char* title = "Test window", DWORD style = WS_POPUP | WS_VISIBLE) {
        HWND window = CreateWindowExA(0, kClass, title, style, 0, 0, 320, 240, nullptr, nullptr,
                                      GetModuleHandleA(nullptr), nullptr);
        if (window) created.push_back(window);
        return window;
    }

    void destroy(HWND window) {
        // The handle leaves created first so that TearDown never destroys it again.
        std::erase(created, window);
        EXPECT_TRUE(DestroyWindow(window));
    }

    // Takes every queued message, dispatching each, and returns them.
    std::vector<MSG> pumpAll() {
        std::vector<MSG> taken;
        MSG msg;
        // The loop stops only when the queue is empty. WM_QUIT is taken, dispatched and returned
        // like any other message, not treated as the end.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            taken.push_back(msg);
        }
        return taken;
    }

    std::vector<HWND> created;
};
