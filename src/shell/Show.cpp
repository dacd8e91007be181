/*
 * Builds one run of the show and drives its frame loop. The constructor follows the member order
 * of Show: the graphics, the published g_device, the loaders, the loading screen and the music.
 * Its body then loads the music file, reads the sync tracks, hands the playback controls to the
 * window procedure and builds the content, starting the music last. frame() turns music time into
 * a row, feeds it to the tracks and the tracker, picks the part, draws and presents, then pumps
 * messages. runShow loops frames until quit and turns a thrown string into a message box.
 */
#include "shell/Show.h"

#include <cstdio>
#include <string>

#include "platform/gfx/SpareMemory.h"
#include "platform/win/WinApi.h"
#include "shell/ShowKeys.h"
#include "shell/SyncReload.h"
#include "vocab/Parts.h"
#include "vocab/ShowTiming.h"

namespace {

// resizable is always set, so a windowed run gets a framed, resizable window. Only Size::given
// passes a render size; otherwise it stays 0, which means the back buffer's size.
GraphicsDevice::Presentation presentationOf(const ShowSettings& settings) {
    GraphicsDevice::Presentation p;
    p.vsync = settings.vsync;
    p.resizable = true;
    p.renderAtDesktop = settings.size == ShowSettings::Size::desktop;
    if (settings.size == ShowSettings::Size::given) {
        p.renderWidth = settings.width;
        p.renderHeight = settings.height;
    }
    return p;
}

}  // namespace

Show::Show(const ShowSettings& chosen)
    : settings(chosen),
      graphics(title, width, height, fullScreenFormat, chosen.fullScreen, presentationOf(chosen)),
      publishedDevice(g_device = graphics.device),
      loadingScreen(textureLoader),
      music(graphics.window, chosen.sound ? MusicPlayer::Output::sound : MusicPlayer::Output::none) {
    music.load(musicFile, musicStartOffset);
    // Bound after the load, so the clock reads the loaded music; tests may swap in their own
    // clock.
    musicTime = [this] { return music.time(); };

    // A missing or damaged sync file is not fatal: every track then reads 0 until a reload.
    tracks = std::make_unique<SyncTracks>();
    reloadSyncTracks(*tracks);
    // From here on the window procedure obeys the tracker.
    playback = std::make_unique<ShowPlayback>(music, *tracks);
    graphics.trackerControl = playback.get();

    content = std::make_unique<ShowContent>(textureLoader, sceneLoader);
    releaseSpareMemory();

    // The music starts once everything else is loaded: keep this last.
    music.play();
    // The seek comes after play and only for a positive start row; row 0 needs no seek.
    if (settings.startRow > 0.0) music.seek(timing::positionToStreamBytes(settings.startRow));
}

// The content goes first, and the tracker control and g_device are cleared before the remaining
// members are destroyed in reverse order, so the window procedure then finds no tracker to forward
// to.
Show::~Show() {
    content.reset();
    graphics.trackerControl = nullptr;
    g_device = nullptr;
}

void Show::frame() {
    const double seconds = musicTime();
    const float beats = static_cast<float>(timing::secondsToBeats(seconds));
    // The float row drives the animation; intRow, its truncation, drives the triggers and the
    // tracker.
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
    // Any nonzero state of the quit key, not only its down bit, sets quit.
    if (GetAsyncKeyState(quitKey) != 0) quit = true;
    if (settings.loop) loopAtTheEnd(seconds);
}

void Show::loopAtTheEnd(double seconds) {
    // The countdown restarts whenever the music is still playing, the part has no end card or the
    // show is paused, so the ten seconds must pass unbroken on the end card. For example, if the
    // end card is first seen at 300.0 s, the show jumps back to row 0 at 310.0 s.
    if (!MusicPlayer::streamEnded || !partLayers(part).draws(Layer::endCard) || playback->paused()) {
        endCardSince = -1.0;
        return;
    }
    if (endCardSince < 0.0) endCardSince = seconds;
    if (seconds - endCardSince >= loopAfterSeconds) {
        // Reset before the jump, so the next ending gets a fresh countdown.
        endCardSince = -1.0;
        playback->jumpToRow(0.0);
    }
}

void Show::drawPart() { content->sequence.drawPart(part, row, intRow, *tracks); }

void Show::pumpMessages(float beats) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        if (msg.message == WM_QUIT) quit = true;
        if (msg.message == WM_KEYDOWN) {
            // The beats come from this frame's music time, taken before the frame was drawn.
            std::printf("time %f\n", static_cast<double>(beats));
            std::fflush(stdout);
        }
        // Every message, not only key presses, is offered to the key handler together with the
        // playback controls.
        handleShowKey(graphics, playback.get(), msg);
    }
}

int runShow(const ShowObserver& observer, const ShowSettings& settings) {
    try {
        Show show(settings);
        if (observer.afterStartUp) observer.afterStartUp(show);
        while (!show.quitRequested()) {
            show.frame();
            if (observer.afterFrame) observer.afterFrame(show);
        }
        return 0;
    } catch (const std::string& text) {
        // Everything the run built is gone by now, the window included.
        MessageBoxA(nullptr, text.c_str(), nullptr, MB_OK);
        // Only thrown strings are caught; any other exception passes out of runShow.
        return 1;
    }
}
