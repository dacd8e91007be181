#include "shell/Show.h"

#include <cstdio>
#include <string>

#include "platform/win/WinApi.h"
#include "shell/SyncReload.h"
#include "vocab/ShowTiming.h"

Show::Show()
    : graphics(title, width, height, fullScreenFormat, fullScreen),
      publishedDevice(g_device = graphics.device),
      loadingScreen(textureLoader),
      music(graphics.window) {
    music.load(musicFile, musicStartOffset);
    musicTime = [this] { return music.time(); };

    // A missing or damaged sync file is not fatal: every track then reads 0 until a reload.
    tracks = std::make_unique<SyncTracks>();
    reloadSyncTracks(*tracks);
    // From here on the window procedure obeys the tracker.
    graphics.music = &music;
    graphics.tracks = tracks.get();

    content = std::make_unique<ShowContent>(textureLoader, sceneLoader);

    // The music starts once everything else is loaded: keep this last.
    music.play();
}

Show::~Show() {
    content.reset();
    graphics.music = nullptr;
    graphics.tracks = nullptr;
    g_device = nullptr;
}

void Show::frame() {
    const double seconds = musicTime();
    const float beats = static_cast<float>(seconds * beatsPerSecond);
    row = timing::frameRow(seconds);
    tracks->setRow(row);
    intRow = truncateToInt(row);
    tracker.notify(intRow);
    part = content->sequence.selectPart(*tracks, intRow);

    g_device->BeginScene();
    drawPart();
    g_device->EndScene();
    if (beforePresent) beforePresent();
    if (g_device->Present(nullptr, nullptr, nullptr, nullptr) == D3DERR_DEVICELOST)
        throw std::string("Lost device.");

    pumpMessages(beats);
    if (GetAsyncKeyState(quitKey) != 0) quit = true;
}

void Show::drawPart() { content->sequence.drawPart(part, row, intRow, *tracks); }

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
