// The position being heard: what the output took less what the device and sound server still
// hold, moving on in real time from the last callback.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "OggFixture.h"
#include "platform/sound/SoundStream.h"
#include "vocab/ShowTiming.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t kHeld = 4096;  // two 512-frame buffers, 23 ms

class HeardPosition : public ::testing::Test {
protected:
    void SetUp() override {
        file = oggfixture::toneFile(44100, 2, 44100 * 2);
        VorbisDecoder::OpenResult result{};
        stream = std::make_unique<SoundStream>(VorbisDecoder::open(file.data(), file.size(), result));
        stream->play();
    }
    // One output callback of 512 frames; waits for the decoder to have them.
    void callback() {
        std::vector<std::int16_t> out(512 * 2, 0);
        for (int i = 0; i < 500 && stream->mixInto(out.data(), 512) == 0; ++i) std::this_thread::sleep_for(2ms);
    }
    std::vector<unsigned char> file;
    std::unique_ptr<SoundStream> stream;
};

TEST_F(HeardPosition, LagsWhatWasTakenByWhatIsHeldUntilItPlaysOut) {
    stream->setPosition(timing::streamBytesPerSecond);
    EXPECT_EQ(stream->position(kHeld), timing::streamBytesPerSecond) << "exact right after a seek";
    callback();
    callback();
    callback();  // 6144 bytes taken
    const auto tookAt = std::chrono::steady_clock::now();
    const std::uint64_t justAfter = stream->position(kHeld);
    EXPECT_GE(justAfter, timing::streamBytesPerSecond + 6144 - kHeld);
    // (Unless this machine stalled for most of the 23 ms held in between.)
    if (std::chrono::steady_clock::now() - tookAt < 10ms) {
        EXPECT_LT(justAfter, timing::streamBytesPerSecond + 6144) << "what was just taken is not heard yet";
    }
    EXPECT_EQ(stream->position(0), timing::streamBytesPerSecond + 6144) << "a silent output: what was taken";
    std::this_thread::sleep_for(40ms);  // longer than what is held: played out
    EXPECT_EQ(stream->position(kHeld), timing::streamBytesPerSecond + 6144);
}

TEST_F(HeardPosition, NeverGoesBackwardsBetweenSeeksAndFollowsASeekBack) {
    stream->setPosition(0);
    std::uint64_t last = 0;
    for (int i = 0; i < 12; ++i) {
        callback();
        const std::uint64_t p = stream->position(kHeld);
        EXPECT_GE(p, last) << i;
        EXPECT_EQ(p % 4, 0u);
        last = p;
        if (i == 5) std::this_thread::sleep_for(40ms);  // a stall: the next callback must not pull it back
    }
    stream->setPosition(88200);
    EXPECT_EQ(stream->position(kHeld), 88200u) << "a seek back is followed at once";
}

}  // namespace
