/*
 * Exercises GraphicsDevice on the platform's Direct3D 9 and Windows layers. Construction must
 * register the "d3d9" window class, create the window and the device, and set
 * GraphicsDevice::current; destruction must undo all of it. GfxFaults switches make the Direct3D
 * layer fail or drop hardware transform and lighting, and they record the last CreateDevice call
 * for inspection. The fixture clears message state before and after each test and clears the
 * switches afterwards, so a queued quit or a set switch never carries into the next test.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/gfx/GfxFaults.h"
#include "platform/gfx/d3d9.h"
#include "platform/win/WinApi.h"
#include "platform/win/WinTestHooks.h"
#include "shell/GraphicsDevice.h"
#include "shell/WindowProc.h"

namespace {

// ShowCursor returns the new display counter, so raising it by one and subtracting one reads the
// current count. The second call puts the counter back. A count below zero means the cursor is
// hidden.
int cursorCount() {
    const int count = ShowCursor(TRUE) - 1;
    ShowCursor(FALSE);
    return count;
}

class GraphicsDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { resetMessageState(); }
    void TearDown() override {
        GfxFaults::reset();
        resetMessageState();
    }
};

TEST_F(GraphicsDeviceTest, FullScreenDeviceHidesTheCursorAndUndoesEverythingOnDestruction) {
    const int cursorBefore = cursorCount();
    {
        // The block is scoped so that the destructor runs before the checks that follow it.
        GraphicsDevice graphics("Velmora", 800, 600, D3DFMT_X8R8G8B8, true);
        EXPECT_EQ(GraphicsDevice::current, &graphics);
        ASSERT_NE(graphics.window, nullptr);
        EXPECT_NE(graphics.direct3d, nullptr);
        EXPECT_NE(graphics.device, nullptr);
        EXPECT_EQ(graphics.moduleHandle, GetModuleHandleA(nullptr));
        EXPECT_EQ(graphics.trackerControl, nullptr);
        EXPECT_LT(cursorCount(), 0) << "the cursor is hidden in full screen";
        EXPECT_EQ(FindWindowA("d3d9", "Velmora"), graphics.window);
        const Uint32 flags = SDL_GetWindowFlags(graphics.window->sdl);
        EXPECT_TRUE(flags & SDL_WINDOW_BORDERLESS);
        EXPECT_TRUE(flags & SDL_WINDOW_OPENGL);
    }
    EXPECT_EQ(GraphicsDevice::current, nullptr);
    EXPECT_EQ(FindWindowA("d3d9", "Velmora"), nullptr);
    EXPECT_EQ(cursorCount(), cursorBefore);
    // UnregisterClassA fails when the class is already unregistered, which shows that the
    // destructor removed it.
    EXPECT_FALSE(UnregisterClassA("d3d9", GetModuleHandleA(nullptr))) << "the class is gone";
}

TEST_F(GraphicsDeviceTest, WindowedDeviceKeepsTheCursorAndSitsTopLeftAtItsSize) {
    const int cursorBefore = cursorCount();
    GraphicsDevice graphics("Velmora", 800, 600, D3DFMT_X8R8G8B8, false);
    EXPECT_EQ(cursorCount(), cursorBefore);
    int x = -1, y = -1, width = 0, height = 0;
    SDL_GetWindowPosition(graphics.window->sdl, &x, &y);
    SDL_GetWindowSize(graphics.window->sdl, &width, &height);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
}

TEST_F(GraphicsDeviceTest, WindowedDeviceFailsWhenTheDisplayModeIsUnknown) {
    const int cursorBefore = cursorCount();
    // With this switch set the display-mode query fails. Construction must then throw that text
    // and leave no window, no current device and an unchanged cursor count.
    GfxFaults::failGetAdapterDisplayMode = true;
    try {
        GraphicsDevice graphics("Velmora", 800, 600, D3DFMT_X8R8G8B8, false);
        FAIL() << "constructed";
    } catch (const std::string& text) {
        EXPECT_EQ(text, "GetAdapterDisplayMode() failed");
    }
    // The switch is still set at this point, yet the full-screen device below must still be built.
    EXPECT_EQ(FindWindowA("d3d9", nullptr), nullptr);
    EXPECT_EQ(GraphicsDevice::current, nullptr);
    EXPECT_EQ(cursorCount(), cursorBefore);

    // Full screen never asks for the display mode.
    EXPECT_NO_THROW(GraphicsDevice("Velmora", 800, 600, D3DFMT_X8R8G8B8, true));
}

TEST_F(GraphicsDeviceTest, AdapterWithoutHardwareTransformStillGetsADevice) {
    GfxFaults::noHardwareTransformAndLight = true;
    GraphicsDevice graphics("Velmora", 800, 600, D3DFMT_X8R8G8B8, true);
    EXPECT_NE(graphics.device, nullptr);
}

TEST_F(GraphicsDeviceTest, CreateDeviceGetsThePresentationParametersAndVertexProcessing) {
    // The windowed case expects the desktop's own format as its back-buffer format. The test
    // therefore reads that format through a separate Direct3D object first and then releases it.
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode), D3D_OK);
    d3d->Release();
    const struct {
        bool fullScreen;
        bool hardwareTransform;
        D3DFORMAT format;
        DWORD behaviour;
    } cases[] = {
        {true, true, D3DFMT_X8R8G8B8, D3DCREATE_HARDWARE_VERTEXPROCESSING},
        {true, false, D3DFMT_X8R8G8B8, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
        {false, true, mode.Format, D3DCREATE_HARDWARE_VERTEXPROCESSING},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "full screen " << c.fullScreen << ", hardware T&L " << c.hardwareTransform);
        // Resetting on every case stops the previous case's switch and recorded call from
        // satisfying this one.
        GfxFaults::reset();
        GfxFaults::noHardwareTransformAndLight = !c.hardwareTransform;
        GraphicsDevice graphics("Velmora", 800, 600, D3DFMT_X8R8G8B8, c.fullScreen);
        const auto& call = GfxFaults::lastCreateDevice;
        ASSERT_TRUE(call.made);
        EXPECT_EQ(call.adapter, D3DADAPTER_DEFAULT);
        EXPECT_EQ(call.deviceType, D3DDEVTYPE_HAL);
        EXPECT_EQ(call.focusWindow, graphics.window);
        // No other flag: no D3DCREATE_FPU_PRESERVE, so the show's arithmetic is single precision.
        EXPECT_EQ(call.behaviour, c.behaviour);
        const D3DPRESENT_PARAMETERS& p = call.parameters;
        EXPECT_EQ(p.BackBufferWidth, 800u);
        EXPECT_EQ(p.BackBufferHeight, 600u);
        EXPECT_EQ(p.BackBufferFormat, c.format);
        EXPECT_EQ(p.SwapEffect, D3DSWAPEFFECT_DISCARD);
        EXPECT_EQ(p.Windowed, c.fullScreen ? FALSE : TRUE);
        EXPECT_EQ(p.EnableAutoDepthStencil, TRUE);
        EXPECT_EQ(p.AutoDepthStencilFormat, D3DFMT_D24S8);
        // Every other field zero: one back buffer, no multisampling, the focus window, no
        // flags, the default refresh rate, presentation on the retrace.
        EXPECT_EQ(p.BackBufferCount, 0u);
        EXPECT_EQ(p.MultiSampleType, D3DMULTISAMPLE_NONE);
        EXPECT_EQ(p.MultiSampleQuality, 0u);
        EXPECT_EQ(p.hDeviceWindow, nullptr);
        EXPECT_EQ(p.Flags, 0u);
        EXPECT_EQ(p.FullScreen_RefreshRateInHz, 0u);
        EXPECT_EQ(p.PresentationInterval, 0u);
    }
}

// The window procedure's own rows; everything else goes to the default processing.
TEST_F(GraphicsDeviceTest, WindowProcedureClosesOnRequestAndRefusesTheScreenSaver) {
    GraphicsDevice graphics("Velmora", 800, 600, D3DFMT_X8R8G8B8, true);
    HWND window = graphics.window;
    MSG msg;

    struct Case {
        UINT message;
        WPARAM wParam;
        bool quits;
    };
    // Screen-saver and monitor-power commands answered with 0 are refused. The three tracker
    // messages are ignored while trackerControl is null, which the last check confirms.
    const Case cases[] = {
        {WM_SYSCOMMAND, SC_SCREENSAVE, false},
        {WM_SYSCOMMAND, SC_MONITORPOWER, false},
        {MSG_TRACKER_ROW, 120, false},
        {MSG_TRACKER_PLAY, 0, false},
        {MSG_TRACKER_RELOAD, 0, false},
        {WM_CLOSE, 0, true},
        {WM_SYSCOMMAND, SC_CLOSE, true},
    };
    // Each message is sent synchronously and must return 0. PeekMessage with PM_REMOVE takes out
    // any WM_QUIT, so every case starts with an empty queue.
    for (const Case& c : cases) {
        EXPECT_EQ(SendMessageA(window, c.message, c.wParam, 0), 0) << std::hex << c.message << " " << c.wParam;
        const bool quit = PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) && msg.message == WM_QUIT;
        EXPECT_EQ(quit, c.quits) << std::hex << c.message << " " << c.wParam;
        EXPECT_EQ(FindWindowA("d3d9", "Velmora"), window) << "the procedure never destroys the window";
    }
    EXPECT_EQ(graphics.trackerControl, nullptr) << "tracker requests before the music exists are ignored";
}

}  // namespace
