#pragma once

#include "platform/gfx/BackBuffer.h"
#include "platform/win/WinApi.h"
#include "shell/GraphicsDevice.h"

// One pass of the bare frame loop, the ceiling of the whole show: clear to the show's
// background, present, pump messages. finishFrame waits for the drawing, since an off-screen
// surface's presentation forces nothing.
inline void bareFrame(IDirect3DDevice9* device) {
    device->BeginScene();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 4352, 1.0f, 0);
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
    finishFrame(device);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}
