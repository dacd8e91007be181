/*
 * Tests VorbisDecoder on Ogg Vorbis files generated in memory by oggfixture. open takes a byte
 * buffer and reports an OpenResult. Every source rate and channel count comes out as 44100 Hz
 * stereo 16-bit frames. lengthFrames, read, seek and tell all count those output frames.
 */
#include "platform/sound/VorbisDecoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "OggFixture.h"

namespace {

// Source rate, channel count and frame count of one generated tone.
struct Format {
    long rate;
    int channels;
    std::size_t frames;
};

// Reads 1000 frames (2000 samples) at a time and keeps only the 2 * n samples actually written. A
// short read ends the loop, so a length that is an exact multiple of 1000 costs one extra read
// that returns 0.
std::vector<std::int16_t> decodeAll(VorbisDecoder& d) {
    std::vector<std::int16_t> out;
    std::vector<std::int16_t> chunk(2 * 1000);
    for (;;) {
        const std::size_t n = d.read(chunk.data(), 1000);
        out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(2 * n));
        if (n < 1000) break;
    }
    return out;
}

// A failed open is only a non-fatal expectation and the pointer is returned anyway, so each caller
// still asserts it is not null.
std::unique_ptr<VorbisDecoder> openOk(const std::vector<unsigned char>& bytes) {
    VorbisDecoder::OpenResult result{};
    auto d = VorbisDecoder::open(bytes.data(), bytes.size(), result);
    EXPECT_EQ(result, VorbisDecoder::OpenResult::ok);
    return d;
}

// Sign changes of one channel: twice the tone's frequency per second of output.
std::size_t zeroCrossings(const std::vector<std::int16_t>& stereo, int channel) {
    std::size_t count = 0;
    // Starting at 2 + channel makes i - 2 the same channel one frame earlier. A 1000 Hz tone
    // crosses zero twice per cycle, which gives about 2000 crossings in one second.
    for (std::size_t i = 2 + static_cast<std::size_t>(channel); i < stereo.size(); i += 2) {
        if ((stereo[i - 2] < 0) != (stereo[i] < 0)) ++count;
    }
    return count;
}

}  // namespace

TEST(VorbisDecoder, LengthIsExactAndEveryFormatBecomes44100Stereo) {
    const Format formats[] = {
        {44100, 2, 44100 + 123}, {44100, 1, 30001}, {22050, 1, 22050}, {48000, 2, 48000 + 7},
        {32000, 6, 10000},       {8000, 1, 8001},   {96000, 3, 20000},
    };
    for (const Format& f : formats) {
        SCOPED_TRACE(testing::Message() << f.rate << " Hz, " << f.channels << " channels, " << f.frames << " frames");
        auto d = openOk(oggfixture::toneFile(f.rate, f.channels, f.frames));
        ASSERT_NE(d, nullptr);
        // The scaled length is truncated: 8001 frames at 8000 Hz give 8001 * 44100 / 8000 =
        // 44105.51, so the expected length is 44105.
        const std::uint64_t expected = static_cast<std::uint64_t>(f.frames) * 44100 / static_cast<std::uint64_t>(f.rate);
        EXPECT_EQ(d->lengthFrames(), expected);
        EXPECT_EQ(decodeAll(*d).size(), 2 * expected);
        std::int16_t spare[8];
        // Once the stated length is used up, read returns 0 frames.
        EXPECT_EQ(d->read(spare, 4), 0u) << "nothing follows the end";
    }
}

TEST(VorbisDecoder, ConversionKeepsPitchAndLevel) {
    // A 1 kHz tone must stay 1 kHz at the output rate, or music time would drift.
    const Format formats[] = {{44100, 2, 44100}, {22050, 1, 22050}, {48000, 2, 48000}, {11025, 1, 11025}};
    for (const Format& f : formats) {
        SCOPED_TRACE(testing::Message() << f.rate << " Hz, " << f.channels << " channels");
        auto d = openOk(oggfixture::toneFile(f.rate, f.channels, f.frames, 1000.0));
        ASSERT_NE(d, nullptr);
        const auto pcm = decodeAll(*d);
        // Each source is one second long, so 22050 or 11025 frames must also become exactly 44100
        // output frames.
        ASSERT_EQ(pcm.size(), 2u * 44100);
        for (int channel = 0; channel < 2; ++channel) {
            // A tolerance of 20 crossings allows about 1% of pitch error.
            EXPECT_NEAR(static_cast<double>(zeroCrossings(pcm, channel)), 2000.0, 20.0);
        }
        int peak = 0;
        // Samples from index 4410 (frame 2205, 50 ms in) are checked. The peak should be near the
        // fixture's default amplitude of 0.5 of full scale.
        for (std::size_t i = 4410; i < pcm.size(); ++i) peak = std::max(peak, std::abs(static_cast<int>(pcm[i])));
        EXPECT_NEAR(peak, 0.5 * 32767, 0.15 * 32767);
    }
}

TEST(VorbisDecoder, SeekContinuesExactlyAsPlainDecoding) {
    const Format formats[] = {{44100, 2, 50000}, {22050, 1, 30000}, {48000, 2, 40000}};
    for (const Format& f : formats) {
        const auto bytes = oggfixture::toneFile(f.rate, f.channels, f.frames, 440.0);
        auto whole = openOk(bytes);
        ASSERT_NE(whole, nullptr);
        const auto reference = decodeAll(*whole);
        const std::uint64_t length = whole->lengthFrames();
        // One decoder is reused for every target, so seeks go both backward and forward.
        auto d = openOk(bytes);
        for (std::uint64_t target : {std::uint64_t{12345}, std::uint64_t{0}, std::uint64_t{1}, length / 2 + 3,
                                     length - 1, length}) {
            SCOPED_TRACE(testing::Message() << f.rate << " Hz, seek to frame " << target);
            d->seek(target);
            EXPECT_EQ(d->tell(), target);
            std::vector<std::int16_t> got(2 * 3000);
            const std::size_t n = d->read(got.data(), 3000);
            // At target = length - 1 exactly 1 frame is expected, and at target = length none.
            ASSERT_EQ(n, std::min<std::uint64_t>(3000, length - target));
            for (std::size_t i = 0; i < 2 * n; ++i) {
                // Frame target of the output starts at sample 2 * target of the plain decode, and
                // each sample may differ by 1.
                ASSERT_NEAR(got[i], reference[2 * target + i], 1) << "sample " << i;
            }
        }
    }
}

TEST(VorbisDecoder, RejectsWhatIsNotVorbisAndSurvivesTruncation) {
    VorbisDecoder::OpenResult result{};
    const unsigned char one = 0;
    // Size 0 with a real byte behind the pointer must give null and the result empty.
    EXPECT_EQ(VorbisDecoder::open(&one, 0, result), nullptr);
    EXPECT_EQ(result, VorbisDecoder::OpenResult::empty);

    std::vector<unsigned char> garbage(5000);
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<unsigned char>(i * 131 + 7);
    std::vector<unsigned char> fakeOgg = garbage;
    // Putting the capture pattern "OggS" at the start of the filler must still end in notVorbis.
    fakeOgg[0] = 'O', fakeOgg[1] = 'g', fakeOgg[2] = 'g', fakeOgg[3] = 'S';
    for (const auto* bytes : {&garbage, &fakeOgg}) {
        EXPECT_EQ(VorbisDecoder::open(bytes->data(), bytes->size(), result), nullptr);
        EXPECT_EQ(result, VorbisDecoder::OpenResult::notVorbis);
    }

    // Every cut of a real file either fails cleanly or decodes to exactly its stated length.
    const auto file = oggfixture::toneFile(44100, 2, 44100);
    std::size_t opened = 0;
    // The file is cut every 97 bytes. Each prefix must either fail with notVorbis or open with at
    // most 44100 frames and decode to exactly its stated length.
    for (std::size_t cut = 1; cut < file.size(); cut += 97) {
        SCOPED_TRACE(testing::Message() << "cut at " << cut << " of " << file.size());
        std::vector<unsigned char> prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
        auto d = VorbisDecoder::open(prefix.data(), prefix.size(), result);
        if (d == nullptr) {
            EXPECT_EQ(result, VorbisDecoder::OpenResult::notVorbis);
            continue;
        }
        ++opened;
        EXPECT_LE(d->lengthFrames(), 44100u);
        EXPECT_EQ(decodeAll(*d).size(), 2 * d->lengthFrames());
    }
    EXPECT_GT(opened, 0u) << "a file cut after its headers still plays what it has";
}
