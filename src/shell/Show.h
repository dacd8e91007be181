#pragma once

#include <functional>
#include <memory>

#include "assets/MaterialLoader.h"
#include "assets/MeshLoader.h"
#include "assets/SceneLoader.h"
#include "assets/TextureLoader.h"
#include "audio/MusicPlayer.h"
#include "platform/win/WinTypes.h"
#include "shell/GraphicsDevice.h"
#include "shell/ImagePreDecoder.h"
#include "shell/LoadingScreen.h"
#include "shell/ShowPlayback.h"
#include "shell/ShowContent.h"
#include "shell/ShowSettings.h"
#include "sync/SyncTracks.h"
#include "sync/TrackerLink.h"
#include "vocab/AssetNames.h"

// One run of the show. Its long-lived objects are members, built in declaration order by the
// constructor (the start-up) and destroyed in the reverse order, so a failure at any start-up
// step unwinds exactly what was built before it. New start-up steps become members declared
// after those they need; new per-frame steps go into frame() at their place in the order.
class Show {
public:
    static constexpr const char* title = "Velmora";
    static constexpr unsigned width = 800;
    static constexpr unsigned height = 600;
    static constexpr D3DFORMAT fullScreenFormat = D3DFMT_X8R8G8B8;
    static constexpr bool fullScreen = true;
    static constexpr int quitKey = VK_ESCAPE;
    static constexpr const char* musicFile = assetnames::music;
    static constexpr double musicStartOffset = 0.0;

    // The settings' defaults are the show as it always played.
    explicit Show(const ShowSettings& settings = {});
    ~Show();
    Show(const Show&) = delete;
    Show& operator=(const Show&) = delete;

    // One pass of the frame loop: time, drawing, Present, the message pump and the Escape poll.
    // Throws "Lost device." when Present reports a lost device.
    void frame();
    bool quitRequested() const { return quit; }

    const ShowSettings settings;
    // Music time in seconds: the music player's clock; tests may replace it.
    std::function<double()> musicTime;
    // Runs after EndScene, before Present, while the frame is in the back buffer: the capture
    // tool reads it back here.
    std::function<void()> beforePresent;

    GraphicsDevice graphics;
    // g_device, published as soon as the device exists.
    IDirect3DDevice9* const publishedDevice;
    // Before the first file is read: images are decoded while the archive is read ahead.
    ImagePreDecoder imagePreDecoder;
    // The show asks only its texture loader (images) and its scene loader (the scene).
    SceneLoader sceneLoader;
    MeshLoader meshLoader;
    MaterialLoader materialLoader;
    TextureLoader textureLoader;
    LoadingScreen loadingScreen;
    MusicPlayer music;  // started as the last step of start-up
    // Read at start-up and again whenever the tracker asks.
    std::unique_ptr<SyncTracks> tracks;
    // Pause, resume and the moves of the show clock over the music and the tracks, for the
    // viewer's keys and, through graphics.trackerControl, the tracker.
    std::unique_ptr<ShowPlayback> playback;
    TrackerLink tracker;
    // The images, the scene, the swarm and the part sequence.
    std::unique_ptr<ShowContent> content;
    // The frame's music time as tracker rows, and the part number track 0 selects.
    float row = 0.0f;
    int intRow = 0;
    int part = 0;

private:
    void drawPart();
    void pumpMessages(float beats);
    // With settings.loop: back to the start once the music has ended and the end card has
    // been on screen for loopAfterSeconds of that.
    void loopAtTheEnd(double seconds);

    static constexpr double loopAfterSeconds = 10.0;
    bool quit = false;
    double endCardSince = -1.0;  // music time the end card was first seen after the music ended
};

// What a caller may watch of a run; the program itself watches nothing. Tests use it to inject
// input between frames and to look at the objects of the run.
struct ShowObserver {
    std::function<void(Show&)> afterStartUp;
    std::function<void(Show&)> afterFrame;
};

// The whole run: start-up, the frame loop until the viewer quits, shutdown. A text thrown
// anywhere ends it: everything built is destroyed, then the text is shown with MessageBoxA.
// Returns the exit code: 0 after a normal end, 1 after a failure.
int runShow(const ShowObserver& observer = {}, const ShowSettings& settings = {});
