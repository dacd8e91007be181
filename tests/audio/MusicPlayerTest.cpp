/*
 * Tests MusicPlayer: the BASS error-text table, load failures that name the file and reason, and
 * an output that cannot open. They also cover music time that freezes while paused, start offsets
 * applied by a seek after play, and a clock that runs on wall time past the end of the stream. The
 * MusicPlayerTest fixture gives each test a fresh temporary folder holding data/ and works inside
 * it until TearDown. It also resets MusicPlayer's static end-of-stream state, which would
 * otherwise carry over between players and tests.
 */
#include "audio/MusicPlayer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "OggFixture.h"
#include "platform/win/WinApi.h"
#include "support/TempFolder.h"
#include "support/WaitUntil.h"
#include "vocab/ShowTiming.h"

namespace {

using namespace std::chrono_literals;
using velmora_test::waitUntil;
namespace fs = std::filesystem;

// Bytes of stream per second of music time, as a double, so positions divide into seconds without
// integer truncation.
constexpr double kBytesPerSecond = timing::bytesPerSecond;

// The millisecond clock the player carries time on with after the end.
std::uint32_t ticks() { return timeGetTime(); }

// Only std::string throws are caught; any other exception escapes and fails the test.
std::string thrownText(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::string& text) {
        return text;
    }
    return "(nothing thrown)";
}

// Runs each test in a fresh folder whose data/ holds the files the test writes, with the
// program-wide clock state as a new program has it.
class MusicPlayerTest : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_ / "data");
        inside_.emplace(dir_);
        // These are static members, so a stream that ended in an earlier test would otherwise
        // still count as ended here.
        MusicPlayer::streamEnded = false;
        MusicPlayer::endTick = 0;
        MusicPlayer::endSeconds = 0.0;
    }
    void TearDown() override { inside_.reset(); }
    void writeData(const std::string& name, const std::vector<unsigned char>& bytes) {
        oggfixture::writeFile((dir_ / "data" / name).string(), bytes);
    }

    velmora_test::TempFolder temp_{"music"};
    // Declared after temp_, so it is initialised from the already-created temporary folder.
    const fs::path dir_ = temp_.path();
    std::optional<velmora_test::WorkingFolder> inside_;
};

}  // namespace

TEST(BassErrorText, EveryCodeHasItsText) {
    const std::pair<int, const char*> table[] = {
        {1, "Insufficent memory."},
        {6, "The sample format is not supported by the device/drivers. If the stream is more than stereo or the "
            "BASS_SAMPLE_FLOAT flag is used, it could be that they are not supported (ie. no WDM drivers)."},
        {8, "BASS_Init has not been successfully called. This should not happen at all."},
        {20, "Zero-length music file. File is proabelby corrupted."},
        {21, "Couldn't initialize 3D support for the stream."},
        {37, "Only decoding streams (BASS_STREAM_DECODE) are allowed when using the \"no sound\" device."},
        {41, "The file's format is not recognised/supported."},
        {42, "The device/drivers do not support the requested speaker(s), or you're attempting to assign a stereo "
             "stream to a mono speaker."},
        {0, "Unknown or undocumented BASS-error code"},
        {-1, "Unknown or undocumented BASS-error code"},
        {5, "Unknown or undocumented BASS-error code"},
        {9999, "Unknown or undocumented BASS-error code"},
    };
    // Codes missing from the table, including 0, negative codes and gaps like 5, all fall back to
    // the unknown-code text.
    for (const auto& [code, text] : table) EXPECT_EQ(bassErrorText(code), text) << "code " << code;
}

TEST_F(MusicPlayerTest, LoadFailuresNameTheFileAndTheReason) {
    const auto good = oggfixture::toneFile(44100, 2, 44100);
    std::vector<unsigned char> garbage(3000);
    // Deterministic bytes that are not an Ogg file.
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<unsigned char>(i * 7919 >> 3);
    writeData("empty.ogg", {});
    writeData("garbage.ogg", garbage);
    // 60 bytes cut from a valid file, enough to start the Ogg headers but not finish them.
    writeData("cut.ogg", std::vector<unsigned char>(good.begin(), good.begin() + 60));
    const std::pair<const char*, std::string> cases[] = {
        {"missing.ogg", "Failed to load missing.ogg\nfile not found"},
        {"empty.ogg", "Failed to load empty.ogg\nZero-length music file. File is proabelby corrupted."},
        {"garbage.ogg", "Failed to load garbage.ogg\nThe file's format is not recognised/supported."},
        {"cut.ogg", "Failed to load cut.ogg\nThe file's format is not recognised/supported."},
    };
    MusicPlayer player(nullptr);
    for (const auto& [file, text] : cases) {
        const std::string name = file;
        EXPECT_EQ(thrownText([&] { player.load(name, 0.0); }), text);
        // A failed load leaves no stream, so the next play reports that nothing is loaded rather
        // than using an older stream.
        EXPECT_EQ(player.stream, 0u);
        EXPECT_EQ(thrownText([&] { player.play(); }), "no music file loaded");
    }
}

TEST_F(MusicPlayerTest, OutputThatCannotOpenEndsTheShow) {
    {
        MusicPlayer first(nullptr);
        // While one player holds the output, a second one cannot initialise it.
        EXPECT_EQ(thrownText([] { MusicPlayer second(nullptr); }), "could not init bass");
    }
    const char* old = std::getenv("SDL_AUDIODRIVER");
    const std::string saved = old != nullptr ? old : "";
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_EQ(thrownText([] { MusicPlayer player(nullptr); }), "could not init bass");
    if (old != nullptr) {
        ::setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    } else {
        ::unsetenv("SDL_AUDIODRIVER");
    }
    // Construction succeeding here shows the failed attempt left the output closed.
    MusicPlayer again(nullptr);  // the failed attempt left nothing behind
}

TEST_F(MusicPlayerTest, PausedOutputFreezesMusicTime) {
    writeData("song.ogg", oggfixture::toneFile(44100, 2, 4 * 44100));
    MusicPlayer player(nullptr);
    player.load("song.ogg", 0.0);
    ASSERT_NE(player.file, nullptr);
    player.play();
    ASSERT_TRUE(waitUntil([&] { return player.time() > 0.05; }));
    BASS_Pause();
    const double frozen = player.time();
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(player.time(), frozen);
    // While paused, music time is exactly the stream position divided by bytes per second.
    EXPECT_EQ(frozen, static_cast<double>(BASS_ChannelGetPosition(player.stream)) / kBytesPerSecond);
    BASS_Start();
    ASSERT_TRUE(waitUntil([&] { return player.time() > frozen; }));
}

TEST_F(MusicPlayerTest, StartOffsetSeeksRightAfterPlayStarts) {
    writeData("song.ogg", oggfixture::toneFile(44100, 2, 4 * 44100));
    for (const double offset : {0.0, 1.0, 2.5}) {
        SCOPED_TRACE(offset);
        MusicPlayer player(nullptr);
        player.load("song.ogg", offset);
        EXPECT_EQ(player.startSeconds, offset);
        player.play();
        // Pausing at once keeps the position near the offset the seek set, so the half-second
        // window is enough.
        BASS_Pause();
        const QWORD position = BASS_ChannelGetPosition(player.stream);
        EXPECT_GE(position, static_cast<QWORD>(offset * kBytesPerSecond));
        EXPECT_LT(position, static_cast<QWORD>(offset * kBytesPerSecond) + 88200) << "half a second of slack";
    }
}

TEST_F(MusicPlayerTest, ClockGoesOnWithWallTimeAfterTheEndWithoutJumping) {
    // 11025 frames at 44100 Hz; at 4 bytes per stereo frame the length is 44100 bytes.
    writeData("short.ogg", oggfixture::toneFile(44100, 2, 11025));  // a quarter second
    MusicPlayer player(nullptr);
    player.load("short.ogg", 0.0);
    const QWORD length = BASS_StreamGetLength(player.stream);
    ASSERT_EQ(length, 11025u * 4);
    player.play();

    double last = 0.0;
    bool monotonic = true;
    ASSERT_TRUE(waitUntil([&] {
        const double t = player.time();
        monotonic = monotonic && t >= last;
        last = t;
        // Every reading is checked for going backwards until the player itself flags the end.
        return MusicPlayer::streamEnded;
    }));
    EXPECT_TRUE(monotonic);
    // The call that saw the end still answered from the position: exactly the length.
    EXPECT_EQ(last, static_cast<double>(length) / kBytesPerSecond);

    // From then on: the length plus the wall-clock time since the end, bracketed by readings
    // of the same clock taken around the call.
    std::this_thread::sleep_for(120ms);
    const std::uint32_t before = ticks();
    const double t = player.time();
    const std::uint32_t after = ticks();
    const double base = static_cast<double>(length) / kBytesPerSecond;
    // After the end, time is the length in seconds plus the milliseconds since endTick. Readings
    // of the same clock taken just before and just after the call bound it from both sides.
    EXPECT_GE(t, base + (before - MusicPlayer::endTick) * 0.001 - 1e-9);
    EXPECT_LE(t, base + (after - MusicPlayer::endTick) * 0.001 + 1e-9);
    EXPECT_GE(t - base, 0.12 - 1e-9);

    // Paused, the timer clock stands; a seek past the end moves it there, and it goes on
    // from there once resumed.
    player.pause();
    const double stood = player.time();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(player.time(), stood);
    // Seeking one second of bytes past the length keeps the stream ended and sets time to the
    // length plus 1.0, which holds while paused.
    player.seek(length + timing::streamBytesPerSecond);
    EXPECT_TRUE(MusicPlayer::streamEnded);
    EXPECT_EQ(player.time(), static_cast<double>(length) / kBytesPerSecond + 1.0);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(player.time(), static_cast<double>(length) / kBytesPerSecond + 1.0);
    player.resume();
    ASSERT_TRUE(waitUntil([&] { return player.time() > static_cast<double>(length) / kBytesPerSecond + 1.01; }));

    // A seek back into the music returns the clock to the stream.
    player.pause();
    // 17640 bytes is 0.1 s at 176400 bytes per second, so time reads exactly 0.1.
    player.seek(17640);
    EXPECT_FALSE(MusicPlayer::streamEnded);
    EXPECT_EQ(player.time(), 0.1);
    player.resume();
    ASSERT_TRUE(waitUntil([&] { return player.time() > 0.1; }));
    // The timer clock would read more than 1.25 s here, so staying under 0.25 shows time comes
    // from the stream again.
    EXPECT_LT(player.time(), 0.25) << "on the stream, not the timer";
}

TEST_F(MusicPlayerTest, TimeWithoutAStreamLeavesTheClockAlone) {
    MusicPlayer player(nullptr);
    // With nothing loaded, time is 0 and the end flag is not set.
    EXPECT_EQ(player.time(), 0.0);
    EXPECT_FALSE(MusicPlayer::streamEnded);
}

TEST_F(MusicPlayerTest, ConvertedMusicKeepsMusicTime) {
    // Two seconds at 22050 Hz mono are two seconds of music time.
    writeData("mono.ogg", oggfixture::toneFile(22050, 1, 2 * 22050));
    MusicPlayer player(nullptr);
    player.load("mono.ogg", 0.0);
    // 2 seconds of 22050 Hz mono are measured in the converted stream's bytes, the same as 2
    // seconds of 44100 Hz stereo.
    EXPECT_EQ(BASS_StreamGetLength(player.stream), 2u * timing::streamBytesPerSecond);
}
