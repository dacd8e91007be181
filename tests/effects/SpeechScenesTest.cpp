/*
 * Tests the speech scenes of parts 4 to 6, each drawn as a speaker's picture, a speech strip
 * scrolled by the rows into the part and multiplied onto the frame, then the picture again with
 * alpha blending; the other parts tested draw nothing.
 */
#include "OverlayFixture.h"

namespace {

class SpeechScenesTest : public OverlayFixture {};

TEST_F(SpeechScenesTest, ScrollPositions) {
    // scroll moves 3 texels a row in part 4, 6 in part 5 and 3.7 in part 6: 48 rows from -1044
    // give -900, 100 rows from -600 give 0, 10 rows from 400 give 437.
    const struct {
        int part;
        float d;
        float scroll;
    } cases[] = {
        {4, 0.0f, -1044.0f}, {4, 48.0f, -900.0f}, {5, 0.0f, -600.0f},
        {5, 100.0f, 0.0f},   {6, 0.0f, 400.0f},   {6, 10.0f, 437.0f},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(SpeechScenes::scroll(c.part, c.d), c.scroll) << c.part << " " << c.d;
}

TEST_F(SpeechScenesTest, PictureStripPictureWithTheirBlends) {
    SpeechScenes speech(speechImages());
    const struct {
        int part;
        ScreenImage* picture;
        ScreenImage* strip;
    } cases[] = {{4, dadSpeaks, dadSpeech}, {5, sonSpeaks, sonSpeech}, {6, dadSpeaks, dadSpeech}};
    for (const auto& c : cases) {
        device.clearLog();
        // 100 rows into part 5 the son's strip has scrolled from -600 to 0 texels.
        speech.draw(c.part, 1100.0f, 1000);
        const auto draws = device.draws();
        ASSERT_EQ(draws.size(), 3u);
        EXPECT_EQ(imageOf(draws[0]), c.picture);
        EXPECT_TRUE(blends(draws[0], D3DBLEND_ONE, D3DBLEND_ZERO));
        EXPECT_EQ(imageOf(draws[1]), c.strip);
        // DESTCOLOR over ZERO multiplies the strip with what is already drawn.
        EXPECT_TRUE(blends(draws[1], D3DBLEND_DESTCOLOR, D3DBLEND_ZERO));
        EXPECT_EQ(imageOf(draws[2]), c.picture);
        EXPECT_TRUE(blends(draws[2], D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA));
        // The strip's u is its scroll plus half a texel, divided by its width in texels, so scroll
        // 0 in part 5 gives 0.5 / 2048.
        EXPECT_FLOAT_EQ(c.strip->u, (SpeechScenes::scroll(c.part, 100.0f) + 0.5f) / static_cast<float>(c.strip->width));
    }
    EXPECT_FLOAT_EQ(sonSpeech->u, 0.5f / 2048.0f);
}

TEST_F(SpeechScenesTest, OtherPartsDrawNothing) {
    SpeechScenes speech(speechImages());
    for (int part : {0, 3, 7, 16, 80}) speech.draw(part, 10.0f, 0);
    EXPECT_TRUE(device.draws().empty());
}

}  // namespace
