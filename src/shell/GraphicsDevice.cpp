/*
 * Creates the window and the Direct3D 9 device in one constructor, and tears both down in release,
 * which also serves as the constructor's failure path. The constructor registers a window class,
 * creates a framed or popup window and lets the tracker's messages through. It then fills present
 * parameters from the full-screen flag and presentation options, creates a HAL device and can set
 * a separate render size. A failure thrown as std::string undoes what was built and is rethrown;
 * current points at the finished device until that device is destroyed.
 */
#include "shell/GraphicsDevice.h"

#include <string>

#include "platform/gfx/BackBuffer.h"
#include "shell/WindowProc.h"
#include "sync/TrackerMessages.h"

// Set only at the end of a successful constructor, and cleared by the destructor of that same
// object.
GraphicsDevice* GraphicsDevice::current = nullptr;

GraphicsDevice::GraphicsDevice(const char* title, unsigned width, unsigned height,
                               D3DFORMAT fullScreenFormat, bool fullScreen, const Presentation& presentation) {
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
        // Only a windowed, resizable presentation gets a frame; full-screen and fixed-size windows
        // are popups placed at 0,0.
        const bool framed = !fullScreen && presentation.resizable;
        const DWORD style = (framed ? WS_OVERLAPPEDWINDOW : WS_POPUP) | WS_VISIBLE;
        const int position = framed ? CW_USEDEFAULT : 0;
        window = CreateWindowExA(0, className, title, style, position, position, static_cast<int>(width),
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
        // Left at zero, PresentationInterval waits for vertical sync; immediate presents without
        // waiting.
        if (!presentation.vsync) parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        if (fullScreen) {
            parameters.BackBufferFormat = fullScreenFormat;
            ShowCursor(FALSE);
            cursorHidden = true;
        } else {
            D3DDISPLAYMODE mode{};
            if (FAILED(direct3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode)))
                throw std::string("GetAdapterDisplayMode() failed");
            // A windowed back buffer takes the desktop's current format.
            parameters.BackBufferFormat = mode.Format;
        }

        D3DCAPS9 caps{};
        direct3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps);
        // Vertex processing runs in hardware when the adapter reports hardware transform and
        // lighting, and in software otherwise.
        const DWORD behaviour = (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)
                                    ? D3DCREATE_HARDWARE_VERTEXPROCESSING
                                    : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
        if (FAILED(direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, behaviour, &parameters,
                                          &device)))
            throw std::string("CreateDevice() failed");

        unsigned renderWidth = presentation.renderWidth, renderHeight = presentation.renderHeight;
        if (presentation.renderAtDesktop) {
            D3DDISPLAYMODE desktop{};
            if (FAILED(direct3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &desktop)))
                throw std::string("GetAdapterDisplayMode() failed");
            renderWidth = desktop.Width;
            renderHeight = desktop.Height;
        }
        // If either size is zero, setRenderSize is not called.
        if (renderWidth != 0 && renderHeight != 0 && !setRenderSize(device, renderWidth, renderHeight))
            throw "CreateDevice() failed: cannot render at " + std::to_string(renderWidth) + "x" +
                std::to_string(renderHeight);
    } catch (const std::string&) {
        // The failure is shown once the window is gone, so nothing half-built stays on screen.
        device = nullptr;
        // cursorHidden tells release whether ShowCursor(FALSE) ran, which keeps the cursor display
        // count balanced.
        release(cursorHidden);
        throw;
    }

    fullScreen_ = fullScreen;
    current = this;
}

void GraphicsDevice::setFullScreen(bool on) {
    // Nothing changes when the requested mode is already set or SetWindowFullScreen fails; the
    // cursor is shown or hidden only after a real switch.
    if (on == fullScreen_ || !SetWindowFullScreen(window, on ? TRUE : FALSE)) return;
    fullScreen_ = on;
    ShowCursor(on ? FALSE : TRUE);
}

GraphicsDevice::~GraphicsDevice() {
    // current is cleared only if it still points at this object.
    if (current == this) current = nullptr;
    release(true);
}

void GraphicsDevice::release(bool showCursor) {
    if (showCursor) ShowCursor(TRUE);
    // Each handle is set to null after it is released, so a second call to release skips it.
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
    // The class is unregistered only after its window is destroyed, because Windows refuses to
    // unregister a class that still has windows.
    UnregisterClassA(className, moduleHandle);
}
