/*
 * Each test runs the whole show in-process through runShow, steering it from a ShowObserver whose
 * afterStartUp hook runs once before the first frame and whose afterFrame hook runs after each
 * completed frame. From those hooks a test pushes key and close events, replaces the music clock,
 * reads the back buffer, or calls windowProc directly with tracker messages. LoadingPictureFolder
 * builds the data folder and makes it the working folder for the runs, and ShowTest records every
 * message box together with whether the show's window still existed when it appeared. Failure
 * cases arm one fault before calling run, then expect exit code 1, exactly one box with the step's
 * text, and no window left.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "../sync/SyncTestFiles.h"
#include "../win/SyntheticInput.h"
#include "OggFixture.h"
#include "platform/gfx/BackBuffer.h"
#include "platform/gfx/GfxFaults.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/d3d9.h"
#include "platform/win/WinApi.h"
#include "platform/win/WinTestHooks.h"
#include "shell/Show.h"
#include "shell/WindowProc.h"
#include "sync/SyncTracks.h"
#include "vocab/ShowTiming.h"

namespace {

// A folder of its own whose data/ holds the generated show's assets as loose files, with two
// stand-ins: the loading picture is a 4 x 4 image of one colour and the music a two-second
// tone. Runs play in it.
class LoadingPictureFolder {
public:
    // Colour of every pixel of the generated picture; the loading-picture test compares read-back
    // pixels with these within 1.
    static constexpr std::uint8_t red = 200, green = 40, blue = 90;

    // Links are made first and then the picture and music links are removed, so savePng and
    // writeFile create new files in data/ instead of writing through a symlink into the shared
    // generated assets.
    LoadingPictureFolder() {
        std::filesystem::create_directory(root_ / "data");
        const std::filesystem::path assets = std::filesystem::path(VELMORA_BINARY_DIR) / "showgen" / "assets";
        for (const auto& entry : std::filesystem::directory_iterator(assets))
            std::filesystem::create_symlink(entry.path(), root_ / "data" / entry.path().filename());
        std::filesystem::remove(root_ / "data" / "load.png");
        std::filesystem::remove(root_ / "data" / Show::musicFile);
        RgbaImage picture;
        picture.width = picture.height = 4;
        for (int i = 0; i < 16; ++i) picture.pixels.insert(picture.pixels.end(), {red, green, blue, 255});
        std::string error;
        if (!savePng(picture, (root_ / "data" / "load.png").string(), error)) throw std::runtime_error(error);
        // 2 * 44100 samples at 44100 per second give the two seconds that the jump test counts as
        // 62 rows.
        oggfixture::writeFile((root_ / "data" / Show::musicFile).string(), oggfixture::toneFile(44100, 2, 2 * 44100));
        // Emplaced last, so the working folder switches only once data/ is complete; as the
        // last-declared member it is also destroyed before temp_.
        inside_.emplace(root_);
    }
    // std::filesystem::remove deletes the link itself, so removing an asset never touches the
    // generated show.
    void remove(const std::string& name) const { std::filesystem::remove(root_ / "data" / name); }
    void removePicture() const { remove("load.png"); }
    void removeMusic() const { remove(Show::musicFile); }

private:
    velmora_test::TempFolder temp_{"show"};
    // Declared after temp_ because members are initialised in declaration order and this reads
    // temp_'s path.
    const std::filesystem::path root_ = temp_.path();
    std::optional<velmora_test::WorkingFolder> inside_;
};

// Captures message boxes; a run that never ends is stopped after a bounded number of frames.
class ShowTest : public ::testing::Test {
protected:
    // Every run stops after this many frames at most, even when a test never asks it to close.
    static constexpr int kFrameLimit = 500;
    LoadingPictureFolder folder;

    // The sink looks the window up by class and title at the moment the box is raised, so tests
    // can tell whether shutdown happened before the text was shown.
    void SetUp() override {
        resetMessageState();
        setMessageBoxSink([this](const std::string& text, const std::string&) {
            boxes.push_back(text);
            windowAtBox = FindWindowA(GraphicsDevice::className, Show::title);
        });
    }
    // Disarms every fault a test may have left, so one test's window or device failure cannot
    // reach the next.
    void TearDown() override {
        GfxFaults::reset();
        setMessageBoxSink({});
        failNextCreateWindow(0);
        resetMessageState();
    }

    // Runs the show; `step(show, frame)` runs after each frame (frame counts from 1).
    int run(const std::function<void(Show&, int)>& step, const std::function<void(Show&)>& startUp = {}) {
        // Reset on each call because several tests call run more than once.
        frames = 0;
        ShowObserver observer;
        observer.afterStartUp = startUp;
        // Captures frames and step by reference, which holds because runShow returns before run
        // does.
        observer.afterFrame = [&](Show& show) {
            ++frames;
            step(show, frames);
            if (frames >= kFrameLimit) pushClose(show.graphics.window);
        };
        // The result is the exit code the program would return: 0 for a normal end, 1 after a
        // failure box in these tests.
        return runShow(observer);
    }

    std::vector<std::string> boxes;
    HWND windowAtBox = nullptr;
    int frames = 0;
};

// Escape goes in after frame 3; frame 4 reads it, finishes, and the loop stops, so four frames
// ran.
TEST_F(ShowTest, EscapeEndsTheRunWithZeroAfterTheFrameThatSawIt) {
    bool windowWasFull = false;
    const int code = run([&](Show& show, int frame) {
        if (frame == 1) {
            // The device, window and shell state the loop runs with.
            EXPECT_EQ(g_device, show.graphics.device);
            EXPECT_EQ(GraphicsDevice::current, &show.graphics);
            // The same class and title the box sink searches for through GraphicsDevice::className
            // and Show::title.
            EXPECT_EQ(FindWindowA("d3d9", "Velmora"), show.graphics.window);
            // An ASSERT inside the lambda only leaves the lambda, so windowWasFull stays false and
            // the outer check fails when there is no playback.
            ASSERT_NE(show.playback, nullptr);
            EXPECT_FALSE(show.playback->paused());
            EXPECT_EQ(show.graphics.trackerControl, show.playback.get());
            windowWasFull = true;
        }
        if (frame == 3) pushKey(show.graphics.window, SDL_KEYDOWN, SDLK_ESCAPE);
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(windowWasFull);
    EXPECT_EQ(frames, 4) << "the frame in which Escape is seen is completed, then the loop ends";
    EXPECT_TRUE(boxes.empty());
    // Shutdown released everything.
    EXPECT_EQ(FindWindowA("d3d9", "Velmora"), nullptr);
    EXPECT_EQ(GraphicsDevice::current, nullptr);
    EXPECT_EQ(g_device, nullptr);
}

// The key is queued in afterStartUp, before any frame, yet one full frame still runs before the
// loop ends.
TEST_F(ShowTest, EscapeHeldFromTheStartStillDrawsAndPresentsOneFrame) {
    const int code = run([](Show&, int) {},
                         [](Show& show) { pushKey(show.graphics.window, SDL_KEYDOWN, SDLK_ESCAPE); });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(frames, 1);
}

TEST_F(ShowTest, ClosingTheWindowEndsTheRunWithZero) {
    ::testing::internal::CaptureStdout();
    // Close requested after frame 2; frame 3 completes and then the loop ends, matching the Escape
    // case.
    const int code = run([](Show& show, int frame) {
        if (frame == 2) pushClose(show.graphics.window);
    });
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(out, "") << "closing prints nothing";
}

// The startup hook fixes musicTime at 12.5 beats, so every printed line must read exactly
// 12.500000.
TEST_F(ShowTest, EveryKeyPressPrintsTheBeatOnceAndDoesNothingElse) {
    // 12.5 beats into the music.
    const auto startUp = [](Show& show) { show.musicTime = [] { return timing::beatsToSeconds(12.5); }; };
    ::testing::internal::CaptureStdout();
    // Two presses give two lines: the key-up of a prints nothing, and close after frame 5 ends the
    // run at 6 frames.
    const int code = run(
        [](Show& show, int frame) {
            if (frame == 1) {
                pushKey(show.graphics.window, SDL_KEYDOWN, SDLK_a);
                pushKey(show.graphics.window, SDL_KEYUP, SDLK_a);
            }
            if (frame == 3) pushKey(show.graphics.window, SDL_KEYDOWN, SDLK_SPACE);
            if (frame == 5) pushClose(show.graphics.window);
        },
        startUp);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(frames, 6) << "key presses do not end the run";
    EXPECT_EQ(out, "time 12.500000\ntime 12.500000\n");
}

TEST_F(ShowTest, EachFailedConstructionStepEndsWithItsTextAfterTheWindowIsGone) {
    struct Case {
        const char* text;
        std::function<void()> arm;
    };
    const Case cases[] = {
        {"CreateWindowEx failed", [] { failNextCreateWindow(); }},
        {"Direct3DCreate9() failed", [] { GfxFaults::failDirect3DCreate9 = true; }},
        {"CreateDevice() failed", [] { GfxFaults::failCreateDevice = true; }},
    };
    // ShowCursor returns the display counter after its change, so showing and subtracting 1 reads
    // the current value, and hiding again puts it back.
    const int cursorBefore = ShowCursor(TRUE) - 1;
    ShowCursor(FALSE);
    for (const Case& c : cases) {
        boxes.clear();
        // A non-null value that only the sink can overwrite; if no box appears it stays 1 and the
        // null check fails.
        windowAtBox = reinterpret_cast<HWND>(1);
        c.arm();
        // Each fault strikes before the loop, so any call to the step hook is itself a failure.
        const int code = run([](Show&, int) { ADD_FAILURE() << "no frame may run"; });
        EXPECT_EQ(code, 1) << c.text;
        ASSERT_EQ(boxes.size(), 1u) << c.text;
        EXPECT_EQ(boxes[0], c.text);
        EXPECT_EQ(windowAtBox, nullptr) << c.text << ": the window is gone before the box shows";
        EXPECT_EQ(GraphicsDevice::current, nullptr);
        EXPECT_EQ(g_device, nullptr);
        // The class is unregistered and the cursor back where it was.
        EXPECT_FALSE(UnregisterClassA("d3d9", GetModuleHandleA(nullptr))) << c.text;
        EXPECT_EQ(ShowCursor(TRUE) - 1, cursorBefore) << c.text;
        ShowCursor(FALSE);
        // Reset inside the loop so the next case meets only its own fault.
        GfxFaults::reset();
    }
}

// The first case removes the music from the fixture folder; the second names an audio driver that
// does not exist.
TEST_F(ShowTest, MusicFailuresEndTheRunWithTheirTextAfterTheWindowIsGone) {
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    // An unset variable is kept as the empty string, so disarm restores it as set to empty.
    const std::string savedDriver = driver != nullptr ? driver : "";
    struct Case {
        std::string text;
        std::function<void()> arm, disarm;
    };
    const Case cases[] = {
        {"Failed to load pelko_-_electric_sensations.ogg\nfile not found",
         [&] { folder.removeMusic(); }, [] {}},
        {"could not init bass", [] { ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1); },
         [&] { ::setenv("SDL_AUDIODRIVER", savedDriver.c_str(), 1); }},
    };
    for (const Case& c : cases) {
        boxes.clear();
        windowAtBox = reinterpret_cast<HWND>(1);
        c.arm();
        const int code = run([](Show&, int) { ADD_FAILURE() << "no frame may run"; });
        // Disarmed before any assertion, because a failing ASSERT_EQ leaves the test and would
        // otherwise keep the bad driver for later tests.
        c.disarm();
        EXPECT_EQ(code, 1) << c.text;
        ASSERT_EQ(boxes.size(), 1u) << c.text;
        EXPECT_EQ(boxes[0], c.text);
        EXPECT_EQ(windowAtBox, nullptr) << c.text << ": the window is gone before the box shows";
        EXPECT_EQ(GraphicsDevice::current, nullptr);
    }
}

// Reads the real audio clock instead of a replaced musicTime.
TEST_F(ShowTest, FramesRunOnMusicTime) {
    // Music time starts at 0 and moves only as the output plays the music.
    double first = -1.0, last = -1.0;
    run([&](Show& show, int frame) {
        const double t = show.music.time();
        if (frame == 1) first = t;
        last = t;
        // Stops once music time passes 0.05 s, or at frame 400 if it never does; the 2 ms sleep
        // lets 400 frames span at least 0.8 s.
        if (t > 0.05 || frame >= 400) pushClose(show.graphics.window);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    EXPECT_GE(first, 0.0);
    EXPECT_LT(first, 1.0);
    EXPECT_GT(last, 0.05) << "music time advances while the show runs";
    // Below 2.0 because the tone is only two seconds long.
    EXPECT_LT(last, 2.0);
}

// Set after frame 2 finishes, so the present of frame 3 fails and its afterFrame hook never runs.
TEST_F(ShowTest, LostDeviceEndsTheRunWithItsText) {
    const int code = run([](Show&, int frame) {
        if (frame == 2) GfxFaults::presentDeviceLost = true;
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(frames, 2) << "the lost frame never completes";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Lost device.");
    EXPECT_EQ(windowAtBox, nullptr);
}

// Reads the first frame back at 800 x 600 and samples a corner, the centre and the far corner for
// the clear colour 0, 17, 0.
TEST_F(ShowTest, TheFrameIsClearedToTheBackgroundAndPresented) {
    bool checked = false;
    run([&](Show& show, int frame) {
        if (frame != 1) return;
        RgbaImage image;
        ASSERT_TRUE(readBackBuffer(show.graphics.device, image));
        ASSERT_EQ(image.width, 800u);
        ASSERT_EQ(image.height, 600u);
        for (const auto& [x, y] : {std::pair{0u, 0u}, {400u, 300u}, {799u, 599u}}) {
            const std::uint8_t* pixel = image.at(x, y);
            EXPECT_EQ(pixel[0], 0) << x << "," << y;
            EXPECT_EQ(pixel[1], 17) << x << "," << y;
            EXPECT_EQ(pixel[2], 0) << x << "," << y;
        }
        // Setting this variable saves the checked frame as a PNG at that path.
        if (const char* path = std::getenv("VELMORA_SHELL_FRAME_PNG")) saveBackBufferPng(show.graphics.device, path);
        checked = true;
        pushClose(show.graphics.window);
    });
    EXPECT_TRUE(checked);
}

// Checked in afterStartUp, before any frame draws over it: the one-colour 4 x 4 picture must cover
// the whole 800 x 600 buffer.
TEST_F(ShowTest, TheLoadingPictureIsPresentedBeforeTheFirstFrame) {
    bool checked = false;
    run([&](Show& show, int) { pushClose(show.graphics.window); },
        [&](Show& show) {
            RgbaImage image;
            ASSERT_TRUE(readBackBuffer(show.graphics.device, image));
            for (const auto& [x, y] : {std::pair{0u, 0u}, {400u, 300u}, {799u, 599u}}) {
                const std::uint8_t* pixel = image.at(x, y);
                EXPECT_NEAR(pixel[0], LoadingPictureFolder::red, 1) << x << "," << y;
                EXPECT_NEAR(pixel[1], LoadingPictureFolder::green, 1) << x << "," << y;
                EXPECT_NEAR(pixel[2], LoadingPictureFolder::blue, 1) << x << "," << y;
            }
            // The loader must have handed out the picture's source exactly once.
            EXPECT_EQ(show.textureLoader.handedOut.count(show.loadingScreen.image.source), 1u);
            checked = true;
        });
    EXPECT_TRUE(checked);
}

TEST_F(ShowTest, AMissingLoadingPictureEndsStartUpWithTheLoadersText) {
    folder.removePicture();
    const int code = run([](Show&, int) { ADD_FAILURE() << "no frame runs"; });
    EXPECT_EQ(code, 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Failed to load load.png\nfile not found: load.png");
    EXPECT_EQ(windowAtBox, nullptr) << "the window is gone before the text is shown";
}

// Each case plays in its own fresh folder, so one removed file never carries over into the next
// case.
TEST_F(ShowTest, AMissingImageOrSceneEndsStartUpWithTheLoadersText) {
    const struct {
        const char* missing;
        const char* text;
    } cases[] = {
        {"1069267713.027923.jpg", "Failed to load 1069267713.027923.jpg\nfile not found: 1069267713.027923.jpg"},
        {"cred3.png", "Failed to load cred3.png\nfile not found: cred3.png"},
        {"son_speaks.png", "Failed to load son_speaks.png\nfile not found: son_speaks.png"},
        {"quorix.scene", "Failed to load quorix.scene\nFile not found"},
        {"quorix_ring.mesh", "Failed to load quorix.scene\nFailed to load quorix_ring.mesh\nFile not found"},
    };
    for (const auto& c : cases) {
        // Its constructor makes it the working folder, in place of the fixture's folder, for this
        // iteration's run.
        LoadingPictureFolder own;
        own.remove(c.missing);
        boxes.clear();
        windowAtBox = reinterpret_cast<HWND>(1);
        const int code = run([](Show&, int) { ADD_FAILURE() << "no frame runs"; });
        EXPECT_EQ(code, 1) << c.missing;
        ASSERT_EQ(boxes.size(), 1u) << c.missing;
        EXPECT_EQ(boxes[0], c.text);
        EXPECT_EQ(windowAtBox, nullptr) << c.missing << ": the window is gone before the text is shown";
    }
}

TEST_F(ShowTest, AnUnusableSyncFileIsSaidOnceAtStartUpAndOnEachFailedReloadAndTheShowPlays) {
    // Relative to the working folder, which the fixture set to its own folder.
    const std::string path = std::string("data/") + SyncTracks::fileName;
    std::vector<std::uint8_t> truncated = SyncFileBuilder(2, 100).bytes();
    // One byte short of the size its header announces, which is the 1297 against 1296 in the
    // expected text.
    truncated.resize(truncated.size() - 1);
    std::vector<std::uint8_t> tooMany = SyncFileBuilder(22, 4).bytes();
    const struct {
        const char* what;
        const std::vector<std::uint8_t>* bytes;  // null: no file
        std::string line;                        // empty: nothing said
    } cases[] = {
        {"missing", nullptr, "velmora: sync file " + path + ": not found; every track reads 0\n"},
        {"truncated", &truncated,
         "velmora: sync file " + path + ": shorter than its header says (2 tracks of 100 rows need 1297 bytes, "
         "the file has 1296); every track reads 0\n"},
        {"too many tracks", &tooMany,
         "velmora: sync file " + path + ": too many tracks: 22 (at most 21); every track reads 0\n"},
        {"good", nullptr, ""},
    };
    // A null bytes with a line means remove the file only; an empty line means write a valid
    // one-track, ten-row file with one key.
    for (const auto& c : cases) {
        std::filesystem::remove(path);
        if (c.bytes != nullptr) writeBytes(path, *c.bytes);
        if (c.line.empty()) writeBytes(path, SyncFileBuilder(1, 10).key(0, 0, 7).bytes());
        std::string atStartUp, atReload;
        // Start-up output is captured up to frame 1, then a reload is sent straight through
        // windowProc and captured apart, so each must give the line once.
        testing::internal::CaptureStderr();
        const int code = run([&](Show& show, int frame) {
            if (frame == 1) {
                atStartUp = testing::internal::GetCapturedStderr();
                testing::internal::CaptureStderr();
                windowProc(show.graphics.window, MSG_TRACKER_RELOAD, 0, 0);
                atReload = testing::internal::GetCapturedStderr();
            }
            if (frame == 3) pushClose(show.graphics.window);
        });
        EXPECT_EQ(code, 0) << c.what;
        // At least three frames, because close is pushed only after frame 3: a bad sync file never
        // stops the show.
        EXPECT_GE(frames, 3) << c.what << ": the show plays";
        EXPECT_EQ(atStartUp, c.line) << c.what;
        EXPECT_EQ(atReload, c.line) << c.what;
    }
}

// 155 / 60 × 12 is 31 rows per second; for 1234.5678 s that gives 38271.6018, stored as the float
// 38271.6016, with intRow truncated to 38271.
TEST_F(ShowTest, TheFrameRowIsSecondsTimesTheTempoInDoubleStoredAsAFloat) {
    // seconds × 155 / 60 × 12 computed in double and stored as a float; computing in float, or
    // rounding the beats first, gives other rows at the last two.
    const struct {
        double seconds;
        float row;
        int intRow;
    } cases[] = {
        {0.0, 0.0f, 0},
        {682838 / timing::bytesPerSecond, 0x1.dfffe0p+6f, 119},  // 119.99988: a byte short of row 120
        {682840 / timing::bytesPerSecond, 0x1.e0003cp+6f, 120},  // 120.00023
        {10925420 / timing::bytesPerSecond, 0x1.e00002p+10f, 1920},  // 1920.0001
        {1234.5678, 0x1.2aff34p+15f, 38271},       // 38271.6016
    };
    std::size_t next = 0;
    run(
        [&](Show& show, int) {
            // The startup hook returns cases[next].seconds, so frame k is computed from case k - 1
            // and checked against it.
            const auto& c = cases[next];
            EXPECT_EQ(show.row, c.row) << c.seconds;
            EXPECT_EQ(show.intRow, c.intRow) << c.seconds;
            // After the last case next is put back on that case, because the frame that handles
            // the close still reads cases[next] and runs this check once more.
            if (++next == std::size(cases)) {
                pushClose(show.graphics.window);
                next = std::size(cases) - 1;
            }
        },
        [&](Show& show) { show.musicTime = [&] { return cases[next].seconds; }; });
    EXPECT_EQ(next, std::size(cases) - 1);
}

// Pausing in frame 1 keeps the clock from moving, so each later frame must show exactly the
// previous jump's row.
TEST_F(ShowTest, AJumpShowsItsRowOnTheNextFrameInsideAndPastTheMusic) {
    // The music lasts two seconds (62 rows): 40 is on the stream, 120 and 1920 on the timer
    // clock past its end.
    const std::uint32_t targets[] = {120, 40, 1920, 40};
    std::size_t next = 0;
    run([&](Show& show, int frame) {
        if (frame == 1) {
            windowProc(show.graphics.window, MSG_TRACKER_PLAY, 0, 0);  // pause
        } else if (next > 0) {
            EXPECT_EQ(show.intRow, static_cast<int>(targets[next - 1])) << show.row;
            // The expected float goes through stream bytes and back, as a jump does, rather than
            // being the integer target itself.
            EXPECT_EQ(show.row, timing::frameRow(static_cast<double>(timing::rowToStreamBytes(targets[next - 1])) / timing::bytesPerSecond));
        }
        if (next == std::size(targets)) {
            pushClose(show.graphics.window);
            return;
        }
        // Sent after the check, so the next frame is the first to draw the new row.
        windowProc(show.graphics.window, MSG_TRACKER_ROW, targets[next++], 0);
    });
    EXPECT_EQ(next, std::size(targets));
}

// The middle of start-up, seen through the files opened, in order: the loading picture, the
// music, the sync file, the 39 images in their order, then the scene; the music plays last.
TEST_F(ShowTest, StartUpOpensItsFilesInOrder) {
    // A valid sync file with one track of ten rows, so start-up reads it instead of reporting it
    // missing.
    writeBytes(std::string("data/") + SyncTracks::fileName, SyncFileBuilder(1, 10).bytes());
    const std::filesystem::path assets = std::filesystem::path(VELMORA_BINARY_DIR) / "showgen" / "assets";
    // The assets are links into the generated show: their opens show up in its folder.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    inotify_add_watch(watch, "data", IN_OPEN);
    // Opens through the links are reported on the link targets, hence the second watch on the
    // assets folder.
    inotify_add_watch(watch, assets.c_str(), IN_OPEN);
    double musicTimeAtStart = -1.0;
    // musicTimeAtStart is sampled in afterStartUp, right after the music has started.
    run([](Show& show, int) { pushClose(show.graphics.window); },
        [&](Show& show) { musicTimeAtStart = show.music.time(); });

    // Twenty-four photos, eight credits and seven more pictures make the 39 images, followed by
    // the scene.
    std::vector<std::string> expected = {"load.png", Show::musicFile, SyncTracks::fileName};
    for (const char* photo :
         {"1052331168.024154.jpg", "1052330860.024153.jpg", "1069269301.027956.jpg", "1069267101.027916.jpg",
          "1069266943.027912.jpg", "1069268767.027936.jpg", "1067521281.034935.jpg", "1069269230.027954.jpg",
          "1067521644.034936.jpg", "1067521701.034937.jpg", "1067521259.034933.jpg", "1067521768.034940.jpg",
          "1069265504.027990.jpg", "1067521173.034928.jpg", "1067521097.034927.jpg", "1069266301.027900.jpg",
          "1067521196.034929.jpg", "1069265978.027995.jpg", "1067521281.034935ter.jpg", "1069266458.027902.jpg",
          "1069266589.027906.jpg", "1067520904.034923.jpg", "1067520958.034924.jpg", "1069267713.027923.jpg"})
        expected.emplace_back(photo);
    for (int i = 1; i <= 8; ++i) expected.push_back("cred" + std::to_string(i) + ".png");
    for (const char* name : {"quality_gfx.png", "white!.png", "end.png", "dad_speech.png", "son_speech.png",
                             "dad_speaks.png", "son_speaks.png", "quorix.scene"})
        expected.emplace_back(name);

    std::vector<std::string> opened;
    alignas(inotify_event) char buffer[65536];
    // Each read returns whole events; the loop stops when read returns -1 on an empty queue.
    for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* p = buffer; p < buffer + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            // Each event carries a name of len bytes after its header, so this moves p to the next
            // event.
            p += sizeof(inotify_event) + e->len;
            // Events with no name concern the watched folder itself and are skipped.
            if (e->len == 0) continue;
            const std::string name = e->name;
            const bool wanted = std::find(expected.begin(), expected.end(), name) != expected.end();
            // Only the first open of each expected name is recorded, so repeated opens and
            // unlisted files cannot change the order.
            if (wanted && std::find(opened.begin(), opened.end(), name) == opened.end()) opened.push_back(name);
        }
    }
    close(watch);
    EXPECT_EQ(opened, expected);
    EXPECT_GE(musicTimeAtStart, 0.0);
    // Under half a second means the music began only at the end of start-up, not when it was
    // loaded.
    EXPECT_LT(musicTimeAtStart, 0.5) << "the music starts at the end of start-up";
}

}  // namespace
