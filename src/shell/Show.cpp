#include "shell/Show.h"

#include <cstdio>
#include <string>

#include "platform/win/WinApi.h"

Show::Show()
    : graphics(title, width, height, fullScreenFormat, fullScreen),
      publishedDevice(g_device = graphics.device),
      loadingScreen(textureLoader),
      music(graphics.window) {
    music.load(musicFile, musicStartOffset);
    musicTime = [this] { return music.time(); };

    // A missing or damaged sync file is not fatal: every track then reads 0 until a reload.
    tracks = std::make_unique<SyncTracks>();
    tracks->reload();
    // From here on the window procedure obeys the tracker.
    graphics.music = &music;
    graphics.tracks = tracks.get();

    // The music starts once everything else is loaded: keep this last.
    music.play();
}


Show::~Show() {
    graphics.music = nullptr;
    graphics.tracks = nullptr;
    g_device = nullptr;
}

namespace {

// Truncation toward zero that stays defined for values an int cannot hold.
int truncateToInt(float value) {
    if (!(value > -2147483648.0f)) return value < 0.0f ? -2147483647 - 1 : 0;
    if (value >= 2147483648.0f) return 2147483647;
    return static_cast<int>(value);
}

}  // namespace

void Show::frame() {
    const double seconds = musicTime();
    const float beats = static_cast<float>(seconds * beatsPerSecond);
    const float row = static_cast<float>(seconds * beatsPerSecond * rowsPerBeat);
    tracks->setRow(row);
    const int intRow = truncateToInt(row);
    tracker.notify(intRow);
    part = truncateToInt(tracks->value(0));
    if (tracks->triggered(0)) partStart = intRow;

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
