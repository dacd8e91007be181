#include "shell/Show.h"

#include <cstdio>
#include <string>

#include "platform/win/WinApi.h"

Show::Show() : graphics(title, width, height, fullScreenFormat, fullScreen) {
    g_device = graphics.device;

    // Stand-in for the music player's clock: wall-clock seconds since start-up.
    const DWORD start = timeGetTime();
    musicTime = [start] { return static_cast<DWORD>(timeGetTime() - start) / 1000.0; };
}

Show::~Show() { g_device = nullptr; }

void Show::frame() {
    const double seconds = musicTime();
    const float beats = static_cast<float>(seconds * beatsPerSecond);
    const float row = static_cast<float>(seconds * beatsPerSecond * rowsPerBeat);
    // The sync tracks, the row report to the tracker and the part selection take the row here
    // once they exist.
    static_cast<void>(row);

    g_device->BeginScene();
    drawPart();
    g_device->EndScene();
    if (g_device->Present(nullptr, nullptr, nullptr, nullptr) == D3DERR_DEVICELOST)
        throw std::string("Lost device.");

    pumpMessages(beats);
    if (GetAsyncKeyState(quitKey) != 0) quit = true;
}

void Show::drawPart() {
    // Until the part sequence exists every frame is the sequence's plain background: target,
    // depth and stencil cleared to a very dark green.
    g_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 4352, 1.0f, 0);
}

void Show::pumpMessages(float beats) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        if (msg.message == WM_QUIT) quit = true;
        if (msg.message == WM_KEYDOWN) {
            std::printf("time %f\n", static_cast<double>(beats));
            std::fflush(stdout);
        }
    }
}

int runShow(const ShowObserver& observer) {
    try {
        Show show;
        if (observer.afterStartUp) observer.afterStartUp(show);
        while (!show.quitRequested()) {
            show.frame();
            if (observer.afterFrame) observer.afterFrame(show);
        }
        return 0;
    } catch (const std::string& text) {
        // Everything the run built is gone by now, the window included.
        MessageBoxA(nullptr, text.c_str(), nullptr, MB_OK);
        return 1;
    }
}
