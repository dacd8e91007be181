// The show's side of the tracker link: the row report, and the window procedure obeying the
// tracker's pause, play, jump and reload with a real music stream (dummy audio output).
#include "audio/MusicPlayer.h"
#include "platform/sound/bass.h"
#include "platform/win/WinApi.h"
#include "shell/GraphicsDevice.h"
#include "shell/ShowPlayback.h"
#include "shell/TrackerControl.h"
#include "shell/WindowProc.h"
#include "sync/SyncTracks.h"
#include "sync/TrackerLink.h"
#include "vocab/ShowTiming.h"

#include "../audio/OggFixture.h"
#include "SyncTestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Lookups that find no window here fall through to other processes: keep them in a directory
// of this test run only.
class PrivateWindowDirectory : public ::testing::Environment {
public:
    void SetUp() override { setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1); }
    TempFolder dir{"sync"};
};
const auto* const privateDirectory = ::testing::AddGlobalTestEnvironment(new PrivateWindowDirectory);

std::vector<WPARAM> trackerRows;

LRESULT trackerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == MSG_TRACKER_ROW) {
        trackerRows.push_back(wParam);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

class TrackerWindow {
public:
    TrackerWindow() {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = trackerProc;
        windowClass.lpszClassName = trackerWindowName;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        RegisterClassA(&windowClass);
        window = CreateWindowExA(0, trackerWindowName, trackerWindowName, WS_POPUP, 0, 0, 64, 64, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    }
    ~TrackerWindow() {
        DestroyWindow(window);
        UnregisterClassA(trackerWindowName, GetModuleHandleA(nullptr));
    }
    HWND window;
};

TEST(TrackerLink, ReportsEachNewRowToATrackerWindowOnly) {
    trackerRows.clear();
    TrackerLink link;
    link.notify(5);
    EXPECT_EQ(link.lastSentRow(), -1) << "no tracker: nothing sent, looked for again next frame";
    {
        TrackerWindow tracker;
        ASSERT_NE(tracker.window, nullptr);
        for (int row : {41, 41, 41, 42, 42, 40}) {
            link.notify(row);
        }
        EXPECT_EQ(trackerRows, (std::vector<WPARAM>{41, 42, 40}));
        EXPECT_EQ(link.lastSentRow(), 40);
    }
    link.notify(43);
    EXPECT_EQ(link.lastSentRow(), 40) << "the tracker went away";
    trackerRows.clear();
    TrackerWindow again;
    link.notify(40);  // already told to the earlier window
    link.notify(44);
    EXPECT_EQ(trackerRows, (std::vector<WPARAM>{44}));
}

// Each tracker message becomes the calls it stands for, in order, whatever plays behind them.
class RecordingControl : public TrackerControl {
public:
    bool paused() const override { return isPaused; }
    void pause() override {
        calls.push_back("pause");
        isPaused = true;
    }
    void playFrom(std::uint32_t row) override {
        calls.push_back("playFrom " + std::to_string(row));
        isPaused = false;
    }
    void jumpTo(std::uint32_t row) override { calls.push_back("jumpTo " + std::to_string(row)); }
    void reload() override { calls.push_back("reload"); }
    TrackerStatus status() const override { return {true, isPaused, 41}; }

    bool isPaused = false;
    std::vector<std::string> calls;
};

TEST(TrackerMessages, BecomeTheControlsCalls) {
    const struct {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        bool paused;
        std::vector<std::string> calls;
    } cases[] = {
        {MSG_TRACKER_ROW, 120, 0, false, {}},  // a playing show ignores a jump
        {MSG_TRACKER_ROW, 120, 0, true, {"jumpTo 120"}},
        {MSG_TRACKER_PLAY, 120, 0, false, {"pause"}},
        {MSG_TRACKER_PLAY, 120, 0, true, {"playFrom 120"}},
        {MSG_TRACKER_RELOAD, 0, 0, false, {"reload"}},
        {MSG_TRACKER_PAUSE, 120, 0, false, {"pause"}},
        {MSG_TRACKER_PAUSE, 120, 0, true, {}},
        {MSG_TRACKER_PAUSE, 120, 1, false, {"pause", "jumpTo 120"}},
        {MSG_TRACKER_PAUSE, 120, 1, true, {"jumpTo 120"}},
        {MSG_TRACKER_RESUME, 120, 0, false, {"playFrom 120"}},
        {MSG_TRACKER_RESUME, 120, 0, true, {"playFrom 120"}},
        {MSG_TRACKER_ROW, WPARAM{0x1'0000'0005}, 0, true, {"jumpTo 5"}},  // the row is 32 bits of wParam
    };
    for (const auto& c : cases) {
        RecordingControl control;
        control.isPaused = c.paused;
        EXPECT_EQ(forwardTrackerMessage(control, c.message, c.wParam, c.lParam), 0);
        EXPECT_EQ(control.calls, c.calls) << std::hex << c.message << " paused " << c.paused << " lParam " << c.lParam;
    }
    RecordingControl control;
    control.isPaused = true;
    const TrackerStatus status = TrackerStatus::decode(forwardTrackerMessage(control, MSG_TRACKER_STATUS, 0, 0));
    EXPECT_TRUE(status.ready);
    EXPECT_TRUE(status.paused);
    EXPECT_EQ(status.row, 41);
    EXPECT_TRUE(control.calls.empty());
}

// A show with music and sync tracks, run from a folder that holds both files.
class TrackerControl : public ::testing::Test {
protected:
    void SetUp() override {
        previous = std::filesystem::current_path();
        std::filesystem::create_directory(dir.path() / "data");
        std::filesystem::current_path(dir.path());
        // 40 s of tone: rows up to about 1200.
        oggfixture::writeFile("data/music.ogg", oggfixture::toneFile(44100, 2, 44100 * 40, 440.0));
        writeSync(1);
        graphics = std::make_unique<GraphicsDevice>("Velmora", 800, 600, D3DFMT_X8R8G8B8, false);
        music = std::make_unique<MusicPlayer>(graphics->window);
        music->load("music.ogg", 0.0);
    }
    void TearDown() override {
        if (graphics) graphics->trackerControl = nullptr;
        playback.reset();
        graphics.reset();
        music.reset();
        MusicPlayer::streamEnded = false;
        std::filesystem::current_path(previous);
    }
    // Track 0 with a key of `value` at row 120.
    void writeSync(std::int32_t value) {
        writeBytes(std::string("data/") + SyncTracks::fileName, SyncFileBuilder(1, 2000).key(0, 120, value).bytes());
    }
    // The show's playback over this music and these tracks, as the window's tracker control.
    void connect() {
        playback = std::make_unique<ShowPlayback>(*music, tracks);
        graphics->trackerControl = playback.get();
    }
    LRESULT send(UINT message, WPARAM wParam) { return windowProc(graphics->window, message, wParam, 0); }
    QWORD position() const { return BASS_ChannelGetPosition(music->stream); }
    static void settle() { std::this_thread::sleep_for(150ms); }

    TempFolder dir{"sync"};
    std::filesystem::path previous;
    std::unique_ptr<GraphicsDevice> graphics;
    std::unique_ptr<MusicPlayer> music;
    SyncTracks tracks;
    std::unique_ptr<ShowPlayback> playback;
};

TEST_F(TrackerControl, RequestsBeforeMusicAndTracksExistAreIgnored) {
    music->play();
    for (UINT message : {MSG_TRACKER_PLAY, MSG_TRACKER_ROW, MSG_TRACKER_RELOAD}) {
        EXPECT_EQ(send(message, 0), 0);
    }
    EXPECT_EQ(send(MSG_TRACKER_STATUS, 0), 0) << "not ready";
    EXPECT_EQ(tracks.trackCount(), 0);
}

TEST_F(TrackerControl, PauseJumpResumeAndReload) {
    connect();
    music->play();
    settle();

    // A jump while playing does nothing at all: no seek, no reload.
    const QWORD before = position();
    EXPECT_EQ(send(MSG_TRACKER_ROW, 600), 0);
    EXPECT_LT(position(), trackerRowToBytePosition(600));
    EXPECT_GE(position(), before);
    EXPECT_EQ(tracks.trackCount(), 0);

    // Pause: the music and its clock stand still.
    EXPECT_EQ(send(MSG_TRACKER_PLAY, 0), 0);
    EXPECT_TRUE(playback->paused());
    const QWORD pausedAt = position();
    settle();
    EXPECT_EQ(position(), pausedAt);

    // Jump while paused: row 120 (10 beats) is byte 682840, the first whole sample frame the
    // frame loop reads as row 120; the sync file is read again and the key exactly on that
    // row fires; the music stays paused.
    EXPECT_EQ(send(MSG_TRACKER_ROW, 120), 0);
    EXPECT_EQ(position(), 682840u);
    EXPECT_DOUBLE_EQ(music->time(), timing::bytesToSeconds(682840));
    settle();
    EXPECT_EQ(position(), 682840u);
    EXPECT_TRUE(playback->paused());
    const float shown = timing::frameRow(music->time());
    EXPECT_EQ(static_cast<int>(shown), 120) << shown;
    tracks.setRow(shown);
    EXPECT_FLOAT_EQ(tracks.value(0), 1.0f);
    EXPECT_TRUE(tracks.triggered(0));

    // Resume from row 240 after the file was edited: the edit shows, and the music runs on.
    writeSync(5);
    EXPECT_EQ(send(MSG_TRACKER_PLAY, 240), 0);
    EXPECT_FALSE(playback->paused());
    tracks.setRow(240.0f);
    EXPECT_FLOAT_EQ(tracks.value(0), 5.0f);
    const QWORD resumed = trackerRowToBytePosition(240);
    EXPECT_GE(position(), resumed);
    settle();
    EXPECT_GT(position(), resumed);

    // Reload alone re-reads the file and re-arms the keys.
    writeSync(9);
    tracks.setRow(130.0f);
    EXPECT_EQ(send(MSG_TRACKER_RELOAD, 0), 0);
    EXPECT_FLOAT_EQ(tracks.value(0), 9.0f);
    EXPECT_FALSE(playback->paused());
}

TEST_F(TrackerControl, ExplicitPauseResumeAndStatus) {
    EXPECT_EQ(TrackerStatus::decode(send(MSG_TRACKER_STATUS, 0)).ready, false) << "no music nor tracks yet";
    connect();
    music->play();
    auto status = [&] {
        // The frame loop sets the row from music time before the pump runs.
        tracks.setRow(timing::frameRow(music->time()));
        return TrackerStatus::decode(windowProc(graphics->window, MSG_TRACKER_STATUS, 0, 0));
    };
    EXPECT_TRUE(status().ready);
    EXPECT_FALSE(status().paused);

    // Pause twice stays paused (a toggle would resume).
    for (int i = 0; i < 2; ++i) EXPECT_EQ(send(MSG_TRACKER_PAUSE, 0), 0);
    EXPECT_TRUE(playback->paused());
    EXPECT_TRUE(status().paused);

    // Pause with a row moves there and shows the row itself, not a hair before it.
    for (const WPARAM row : {WPARAM{120}, WPARAM{124}, WPARAM{31}, WPARAM{1}, WPARAM{0}}) {
        windowProc(graphics->window, MSG_TRACKER_PAUSE, row, 1);
        EXPECT_TRUE(playback->paused());
        const TrackerStatus s = status();
        EXPECT_EQ(s.row, static_cast<long long>(row));
        EXPECT_TRUE(s.paused);
    }
    writeSync(7);
    windowProc(graphics->window, MSG_TRACKER_PAUSE, 120, 1);
    EXPECT_EQ(status().row, 120);
    EXPECT_FLOAT_EQ(tracks.value(0), 7.0f) << "the move reads the sync file again";

    // Resume plays from the row, and on a playing show jumps there.
    EXPECT_EQ(send(MSG_TRACKER_RESUME, 240), 0);
    EXPECT_FALSE(playback->paused());
    EXPECT_EQ(status().row, 240);
    send(MSG_TRACKER_RESUME, 600);
    EXPECT_FALSE(playback->paused());
    EXPECT_EQ(status().row, 600);
    settle();
    EXPECT_GT(position(), trackerRowToBytePosition(600));

    // The toggle still works beside them.
    send(MSG_TRACKER_PLAY, 0);
    EXPECT_TRUE(playback->paused());
}

TEST_F(TrackerControl, JumpsAndPlayPastTheEndOfTheMusicReachTheWholeShow) {
    // 40 s of music end near row 1240; the choreography runs on to row 3000.
    writeBytes(std::string("data/") + SyncTracks::fileName,
               SyncFileBuilder(1, 3000).key(0, 120, 1).key(0, 2000, 7).key(0, 2999, 9).bytes());
    connect();
    music->play();
    send(MSG_TRACKER_PLAY, 0);
    ASSERT_TRUE(playback->paused());
    const QWORD length = BASS_StreamGetLength(music->stream);

    // Each jump target shows on the next frame as exactly its row, and its key fires; past the
    // music the paused clock stands there.
    for (std::uint32_t target : {2000u, 120u, 2000u}) {
        SCOPED_TRACE(target);
        send(MSG_TRACKER_ROW, target);
        const float shown = timing::frameRow(music->time());
        EXPECT_EQ(static_cast<int>(shown), static_cast<int>(target)) << shown;
        EXPECT_EQ(MusicPlayer::streamEnded, target == 2000u);
        settle();
        EXPECT_EQ(timing::frameRow(music->time()), shown) << "paused";
        tracks.setRow(shown);
        EXPECT_TRUE(tracks.triggered(0));
        EXPECT_FLOAT_EQ(tracks.value(0), target == 2000u ? 7.0f : 1.0f);
    }
    EXPECT_EQ(position(), length) << "the music stays at its end";

    // Play from a row past the end: the clock runs on the timer from that row; pause stops it.
    send(MSG_TRACKER_PLAY, 2500);
    EXPECT_FALSE(playback->paused());
    settle();
    const double running = music->time();
    EXPECT_GT(timing::frameRow(running), 2500.0f);
    EXPECT_LT(timing::frameRow(running), 2500.0f + 31.0f) << "about 150 ms on";
    send(MSG_TRACKER_PLAY, 0);
    const double stood = music->time();
    settle();
    EXPECT_EQ(music->time(), stood);

    // Play from a row inside the music: back on the stream, which plays on from there.
    send(MSG_TRACKER_PLAY, 600);
    EXPECT_FALSE(MusicPlayer::streamEnded);
    EXPECT_GE(position(), trackerRowToBytePosition(600));
    settle();
    EXPECT_GT(position(), trackerRowToBytePosition(600));
    EXPECT_LT(position(), length);
}

TEST_F(TrackerControl, RowsAreReadAsUnsigned32Bit) {
    connect();
    music->play();
    send(MSG_TRACKER_PLAY, 0);
    // Only the low 32 bits count: 2^32 + 120 is row 120.
    send(MSG_TRACKER_ROW, (WPARAM{1} << 32) + 120);
    EXPECT_EQ(position(), 682840u);
    // The largest row does not wrap around in the conversion.
    EXPECT_EQ(trackerRowToBytePosition(0xFFFFFFFFu), 24439749381872ull);
    EXPECT_EQ(trackerRowToBytePosition(12), 68284u);
}

}  // namespace
