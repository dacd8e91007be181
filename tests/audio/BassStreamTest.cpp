/*
 * Tests the BASS-style stream API, starting with the error code each failing call leaves. Later
 * tests check that a stream's byte position is exactly what the output consumed and that it stands
 * still while paused. They also check exact seeks, playing out to the exact length, and that
 * freeing a stream stops every read of the caller's memory. The BassStream fixture opens device 1
 * at 44100 Hz before each test and frees it after. fiveSeconds supplies one encoded five-second
 * stereo tone shared by all tests.
 */
#include "platform/sound/bass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "OggFixture.h"
#include "support/WaitUntil.h"
#include "platform/sound/OutputMeter.h"
#include "vocab/ShowTiming.h"

namespace {

using namespace std::chrono_literals;
using velmora_test::waitUntil;

const std::vector<unsigned char>& fiveSeconds() {
    // Static, so the tone is encoded once per process and every caller gets the same bytes.
    static const auto file = oggfixture::toneFile(44100, 2, 5 * 44100, 440.0);
    return file;
}

class BassStream : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(BASS_Init(1, 44100, BASS_DEVICE_LATENCY, nullptr, nullptr)); }
    void TearDown() override { BASS_Free(); }

    HSTREAM create(const std::vector<unsigned char>& bytes) {
        // The leading 1 selects a memory source, matching the mem field of the error cases below;
        // offset 0 starts at the first byte.
        const HSTREAM h = BASS_StreamCreateFile(1, bytes.data(), 0, bytes.size(), BASS_STREAM_PRESCAN);
        // EXPECT rather than ASSERT, because an ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_NE(h, 0u) << "error " << BASS_ErrorGetCode();
        return h;
    }
};

}  // namespace

TEST(BassErrors, EachFailureLeavesItsCode) {
    const auto& file = fiveSeconds();
    // No BASS_Init has run yet, so creation and position queries both fail with BASS_ERROR_INIT.
    EXPECT_EQ(BASS_StreamCreateFile(1, file.data(), 0, file.size(), BASS_STREAM_PRESCAN), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
    EXPECT_EQ(BASS_ChannelGetPosition(1), ~QWORD{0});
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
    EXPECT_FALSE(BASS_Free());
    // Device 7 does not exist, so init fails with BASS_ERROR_DEVICE.
    EXPECT_FALSE(BASS_Init(7, 44100, 0, nullptr, nullptr));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DEVICE);

    // The "no sound" device makes no playing streams.
    ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr));
    // Device 0 is the "no sound" device, which refuses a non-decoding stream with
    // BASS_ERROR_NOTAVAIL.
    EXPECT_EQ(BASS_StreamCreateFile(1, file.data(), 0, file.size(), 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOTAVAIL);
    ASSERT_TRUE(BASS_Free());

    ASSERT_TRUE(BASS_Init(1, 44100, BASS_DEVICE_LATENCY, nullptr, nullptr));
    EXPECT_FALSE(BASS_Init(1, 44100, BASS_DEVICE_LATENCY, nullptr, nullptr));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);

    std::vector<unsigned char> garbage(4096, 0x5a);
    // Only the first 40 bytes of the file, which ends inside the Ogg headers.
    const std::vector<unsigned char> cutHeader(file.begin(), file.begin() + 40);
    struct Case {
        const char* what;
        BOOL mem;
        const void* data;
        QWORD length;
        int code;
    } cases[] = {
        {"empty", 1, file.data(), 0, BASS_ERROR_ILLPARAM},
        {"garbage", 1, garbage.data(), garbage.size(), BASS_ERROR_FILEFORM},
        {"cut inside the headers", 1, cutHeader.data(), cutHeader.size(), BASS_ERROR_FILEFORM},
        {"not from memory", 0, file.data(), file.size(), BASS_ERROR_FILEOPEN},
    };
    // Each case must fail with 0 and leave its own code, so a code left by the previous case
    // cannot pass by accident.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(BASS_StreamCreateFile(c.mem, c.data, 0, c.length, BASS_STREAM_PRESCAN), 0u);
        EXPECT_EQ(BASS_ErrorGetCode(), c.code);
    }
    // 12345 was never handed out as a handle.
    EXPECT_EQ(BASS_StreamGetLength(12345), ~QWORD{0});
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    EXPECT_FALSE(BASS_StreamPlay(12345, 1, 0));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);

    // A good call clears the code; a file behind an offset is found there.
    std::vector<unsigned char> padded(100 + file.size(), 0xee);
    // The real file starts after 100 filler bytes of 0xee, so creation only succeeds if the offset
    // argument is honoured.
    std::copy(file.begin(), file.end(), padded.begin() + 100);
    const HSTREAM h = BASS_StreamCreateFile(1, padded.data(), 100, file.size(), BASS_STREAM_PRESCAN);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_OK);
    // The length counts decoded output bytes, so it is five seconds' worth no matter where the
    // file sat in memory.
    EXPECT_EQ(BASS_StreamGetLength(h), 5u * timing::streamBytesPerSecond);
    ASSERT_TRUE(BASS_StreamFree(h));
    // Freeing the same handle twice fails the second time with BASS_ERROR_HANDLE.
    EXPECT_FALSE(BASS_StreamFree(h));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    ASSERT_TRUE(BASS_Free());
}

TEST_F(BassStream, PositionIsWhatTheOutputConsumedAndStopsWhilePaused) {
    const HSTREAM h = create(fiveSeconds());
    EXPECT_EQ(BASS_StreamGetLength(h), 5u * timing::streamBytesPerSecond);
    EXPECT_EQ(BASS_ChannelGetPosition(h), 0u);
    ASSERT_TRUE(BASS_StreamPlay(h, 1, 0));
    ASSERT_TRUE(waitUntil([&] { return BASS_ChannelGetPosition(h) > 20000; }));

    ASSERT_TRUE(BASS_Pause());
    const QWORD p1 = BASS_ChannelGetPosition(h);
    const std::uint64_t c1 = soundOutputConsumedBytes();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(BASS_ChannelGetPosition(h), p1) << "a paused output consumes nothing";
    EXPECT_EQ(soundOutputConsumedBytes(), c1);

    ASSERT_TRUE(BASS_Start());
    ASSERT_TRUE(waitUntil([&] { return BASS_ChannelGetPosition(h) > p1 + 44100; }));
    ASSERT_TRUE(BASS_Pause());
    const QWORD p2 = BASS_ChannelGetPosition(h);
    // While paused, the position's advance equals the output meter's consumed-byte advance
    // exactly.
    EXPECT_EQ(p2 - p1, soundOutputConsumedBytes() - c1);
    // Positions move in whole 4-byte frames.
    EXPECT_EQ(p2 % 4, 0u);
}

TEST_F(BassStream, SeekLandsExactlyAndPlayGoesOnFromThere) {
    const HSTREAM h = create(fiveSeconds());
    const QWORD length = BASS_StreamGetLength(h);
    // The output is paused before play, so nothing moves the position between each seek and its
    // read-back.
    ASSERT_TRUE(BASS_Pause());
    ASSERT_TRUE(BASS_StreamPlay(h, 1, 0));
    // The targets include offsets that are not frame-aligned, like 682838 and 176401, and the very
    // end; each must read back exactly as set.
    for (QWORD target : {QWORD{682838}, QWORD{0}, QWORD{4}, QWORD{176401}, length - 4, length, QWORD{682838}}) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(BASS_ChannelSetPosition(h, target));
        EXPECT_EQ(BASS_ChannelGetPosition(h), target);
    }
    // A target 4 bytes past the length fails with BASS_ERROR_POSITION and must leave the last good
    // position.
    EXPECT_FALSE(BASS_ChannelSetPosition(h, length + 4));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_POSITION);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(BASS_ChannelGetPosition(h), 682838u) << "a failed seek and a paused output leave it";

    const std::uint64_t c1 = soundOutputConsumedBytes();
    ASSERT_TRUE(BASS_Start());
    // 8820 bytes is 2205 four-byte frames, 50 ms at 44100 Hz.
    ASSERT_TRUE(waitUntil([&] { return BASS_ChannelGetPosition(h) > 682838 + 8820; }));
    ASSERT_TRUE(BASS_Pause());
    // Play resumes from the frame holding byte 682838 (682836).
    EXPECT_EQ(BASS_ChannelGetPosition(h), 682836 + (soundOutputConsumedBytes() - c1));
}

TEST_F(BassStream, PlaysOutToExactlyTheLength) {
    const auto file = oggfixture::toneFile(22050, 1, 5000);  // converted on the way
    const HSTREAM h = create(file);
    const QWORD length = BASS_StreamGetLength(h);
    // 5000 mono frames at 22050 Hz become 10000 stereo 16-bit frames at 44100 Hz: 5000 * 2 * 4 =
    // 40000 bytes.
    EXPECT_EQ(length, 5000u * 2 * 4);
    ASSERT_TRUE(BASS_StreamPlay(h, 1, 0));
    ASSERT_TRUE(waitUntil([&] { return BASS_ChannelGetPosition(h) == length; }));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(BASS_ChannelGetPosition(h), length) << "nothing plays past the end";

    // Seeking back plays again.
    ASSERT_TRUE(BASS_ChannelSetPosition(h, 0));
    ASSERT_TRUE(waitUntil([&] { return BASS_ChannelGetPosition(h) == length; }));
}

// Each pass frees the stream mid-play, once by BASS_StreamFree and once by freeing the whole
// output, then destroys the source bytes.
TEST_F(BassStream, FreeingStopsEveryReadOfTheCallersMemory) {
    // Under AddressSanitizer a read after the free is a failure; the stream is mid-play.
    for (const bool wholeOutput : {false, true}) {
        SCOPED_TRACE(wholeOutput ? "BASS_Free" : "BASS_StreamFree");
        // A separate heap copy per pass, so freeing it after the stream is gone is visible to
        // AddressSanitizer.
        auto* copy = new std::vector<unsigned char>(fiveSeconds());
        const HSTREAM h = create(*copy);
        ASSERT_TRUE(BASS_StreamPlay(h, 1, 0));
        ASSERT_TRUE(waitUntil([&] { return BASS_ChannelGetPosition(h) > 0; }));
        if (wholeOutput) {
            ASSERT_TRUE(BASS_Free());  // frees the streams left on it
        } else {
            ASSERT_TRUE(BASS_StreamFree(h));
        }
        // The bytes are zeroed and deleted right after the free, and the sleep gives the output
        // thread time for any late read to show up.
        std::fill(copy->begin(), copy->end(), 0);
        delete copy;
        std::this_thread::sleep_for(30ms);
    }
    // The BASS_Free pass closed the device, so it is reopened for TearDown's BASS_Free.
    ASSERT_TRUE(BASS_Init(1, 44100, 0, nullptr, nullptr));  // for TearDown
}
