#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "OggFixture.h"
#include "audio/MusicPlayer.h"
#include "support/TempFolder.h"
#include "vocab/ShowTiming.h"

// The music player without sound: no output is opened, the file is still read and checked,
// and the millisecond timer is the clock, with pause, seeks and the end of the music as with
// sound.
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class SilentMusic : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_ / "data");
        inside_.emplace(dir_);
        MusicPlayer::streamEnded = false;
        MusicPlayer::endTick = 0;
        // An output that cannot open: the silent player must never try it.
        setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
        oggfixture::writeFile((dir_ / "data" / "two.ogg").string(), oggfixture::toneFile(44100, 2, 88200));
    }
    void TearDown() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        inside_.reset();
    }

    velmora_test::TempFolder temp_{"silent"};
    const fs::path dir_ = temp_.path();
    std::optional<velmora_test::WorkingFolder> inside_;
};

TEST_F(SilentMusic, TheTimerRunsTheClockAndPauseStopsIt) {
    MusicPlayer music(nullptr, MusicPlayer::Output::none);
    music.load("two.ogg", 0.0);
    EXPECT_EQ(music.length(), 352800u);
    music.play();
    std::this_thread::sleep_for(300ms);
    const double running = music.time();
    EXPECT_GE(running, 0.29);
    EXPECT_LT(running, 1.5);  // generous: a loaded machine may pause this thread

    music.pause();
    const double paused = music.time();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(music.time(), paused);

    music.seek(timing::streamBytesPerSecond);  // one second
    EXPECT_EQ(music.time(), 1.0);
    music.resume();
    std::this_thread::sleep_for(100ms);
    EXPECT_GT(music.time(), 1.09);
}

TEST_F(SilentMusic, SeeksPastTheEndAndBackMoveTheClock) {
    MusicPlayer music(nullptr, MusicPlayer::Output::none);
    music.load("two.ogg", 0.0);
    music.play();
    music.pause();
    // Past the end the timer carries the clock from the position asked for; paused, it stands.
    music.seek(5 * timing::streamBytesPerSecond);
    EXPECT_TRUE(MusicPlayer::streamEnded);
    EXPECT_EQ(music.time(), 5.0);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(music.time(), 5.0);
    // Back inside the music the stream position is the clock again.
    music.seek(88200);
    EXPECT_FALSE(MusicPlayer::streamEnded);
    EXPECT_EQ(music.time(), 0.5);
}

TEST_F(SilentMusic, BadFilesFailAsWithSound) {
    oggfixture::writeFile((dir_ / "data" / "text.ogg").string(), {'n', 'o', 't', ' ', 'o', 'g', 'g'});
    oggfixture::writeFile((dir_ / "data" / "empty.ogg").string(), {});
    MusicPlayer music(nullptr, MusicPlayer::Output::none);
    const auto thrown = [&](const char* name) {
        try {
            music.load(name, 0.0);
        } catch (const std::string& text) {
            return text;
        }
        return std::string("(nothing thrown)");
    };
    EXPECT_EQ(thrown("text.ogg"), "Failed to load text.ogg\n" + bassErrorText(BASS_ERROR_FILEFORM));
    EXPECT_EQ(thrown("empty.ogg"), "Failed to load empty.ogg\n" + bassErrorText(BASS_ERROR_ILLPARAM));
    EXPECT_EQ(thrown("missing.ogg"), "Failed to load missing.ogg\nfile not found");
}

}  // namespace
