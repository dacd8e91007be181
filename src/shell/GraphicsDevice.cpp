#include "shell/GraphicsDevice.h"

#include <string>

#include "shell/WindowProc.h"
#include "sync/TrackerMessages.h"

GraphicsDevice* GraphicsDevice::current = nullptr;

GraphicsDevice::GraphicsDevice(const char* title, unsigned width, unsigned height,
                               D3DFORMAT fullScreenFormat, bool fullScreen) {
    moduleHandle = GetModuleHandleA(nullptr);

    // A failed registration shows up as a failed window creation.
    WNDCLASSA windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = moduleHandle;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = className;
    RegisterClassA(&windowClass);

    bool cursorHidden = false;
    try {
        window = CreateWindowExA(0, className, title, WS_POPUP | WS_VISIBLE, 0, 0, static_cast<int>(width),
                                 static_cast<int>(height), nullptr, nullptr, moduleHandle, nullptr);
        if (window == nullptr) throw std::string("CreateWindowEx failed");
        // Other processes may send this window the tracker's requests and nothing else.
        for (UINT message = MSG_TRACKER_ROW; isTrackerRequest(message); ++message)
            ChangeWindowMessageFilterEx(window, message, MSGFLT_ALLOW, nullptr);

        direct3d = Direct3DCreate9(D3D_SDK_VERSION);
        if (direct3d == nullptr) throw std::string("Direct3DCreate9() failed");

        D3DPRESENT_PARAMETERS parameters{};
        parameters.BackBufferWidth = width;
        parameters.BackBufferHeight = height;
        parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
        parameters.Windowed = fullScreen ? FALSE : TRUE;
        parameters.EnableAutoDepthStencil = TRUE;
        parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
        if (fullScreen) {
            parameters.BackBufferFormat = fullScreenFormat;
            ShowCursor(FALSE);
            cursorHidden = true;
        } else {
            D3DDISPLAYMODE mode{};
            if (FAILED(direct3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode)))
                throw std::string("GetAdapterDisplayMode() failed");
            parameters.BackBufferFormat = mode.Format;
        }

        D3DCAPS9 caps{};
        direct3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps);
        const DWORD behaviour = (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)
                                    ? D3DCREATE_HARDWARE_VERTEXPROCESSING
                                    : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
        if (FAILED(direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, behaviour, &parameters,
                                          &device)))
            throw std::string("CreateDevice() failed");
    } catch (const std::string&) {
        // The failure is shown once the window is gone, so nothing half-built stays on screen.
        device = nullptr;
        release(cursorHidden);
        throw;
    }

    paused = false;
    current = this;
}

GraphicsDevice::~GraphicsDevice() {
    if (current == this) current = nullptr;
    release(true);
}

void GraphicsDevice::release(bool showCursor) {
    if (showCursor) ShowCursor(TRUE);
    if (device != nullptr) {
        device->EvictManagedResources();
        device->Release();
        device = nullptr;
    }
    if (direct3d != nullptr) {
        direct3d->Release();
        direct3d = nullptr;
    }
    if (window != nullptr) {
        DestroyWindow(window);
        window = nullptr;
    }
    UnregisterClassA(className, moduleHandle);
}
