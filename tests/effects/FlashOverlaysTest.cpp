/*
 * Tests the flash overlays: a photo flash and a quality card triggered by keys on track 15, a
 * white flash on track 20, the credit cards of parts 16 to 23, and the end card at parts 80 and 95
 * but not 79. Most tests bake sync tracks from text, step a FlashOverlays through rows with the
 * fixture's frame helper and read back the recorded draws. Each draw is then checked for the image
 * it showed, its alpha from the texture factor, and its blend. Photo picks come from the overlays'
 * generator, so tests that check which photo was chosen call seed() first.
 */
#include <cmath>

#include "OverlayFixture.h"
#include "vocab/Parts.h"

namespace {

class FlashOverlaysTest : public OverlayFixture {
protected:
    // Draws one frame's flashes at `row`, and the end card when the part's layers hold it, and
    // returns what was drawn.
    std::vector<RecordingDevice::Draw> frame(FlashOverlays& overlays, SyncTracks& tracks, float row, int part = 0) {
        // Clearing the log first makes the returned draws this frame's only.
        device.clearLog();
        tracks.setRow(row);
        // The integer row passed beside the fractional one is its floor, so 30.5 gives row 30.
        overlays.drawFlashes(row, static_cast<int>(std::floor(row)), tracks);
        if (partLayers(part).draws(Layer::endCard)) overlays.drawEndCard();
        return device.draws();
    }
};

TEST_F(FlashOverlaysTest, PhotoFlashFadesOverTheKeysValueInRows) {
    auto tracks = tracksFrom("rows 400\ntrack 15\n  100 8\n  300 0\n");
    FlashOverlays overlays(overlayImages());
    overlays.seed();

    EXPECT_TRUE(frame(overlays, *tracks, 99.0f).empty()) << "nothing before the track turns active";

    const struct {
        float row;
        int alpha;
    } fades[] = {{100.0f, 255}, {104.0f, 127}, {108.0f, 0}, {150.0f, 0}};
    for (const auto& f : fades) {
        const auto draws = frame(overlays, *tracks, f.row);
        // While the track is active both the photo and the quality card are drawn each frame, the
        // one not triggered at alpha 0.
        ASSERT_EQ(draws.size(), 2u) << "photo and quality card, row " << f.row;
        // The first key picks photo 68 mod 24 = 20.
        EXPECT_EQ(imageOf(draws[0]), photos[20]);
        EXPECT_EQ(alphaOf(draws[0]), f.alpha) << "row " << f.row;
        // Source alpha, added onto the frame.
        EXPECT_TRUE(blends(draws[0], D3DBLEND_SRCALPHA, D3DBLEND_ONE));
        // The quality card has never been triggered: drawn, at alpha 0.
        EXPECT_EQ(imageOf(draws[1]), quality);
        EXPECT_EQ(alphaOf(draws[1]), 0);
    }
    EXPECT_TRUE(frame(overlays, *tracks, 300.0f).empty()) << "a key of 0 ends the flashes";
}

TEST_F(FlashOverlaysTest, FirstThreePhotoPicksAfterSeedNine) {
    auto tracks = tracksFrom("rows 100\ntrack 15\n  10 4\n  20 4\n  30 4\n");
    FlashOverlays overlays(overlayImages());
    overlays.seed();
    // Keys at rows 10, 20 and 30 each draw one pick from the generator; the same photo may come up
    // twice in a row.
    const int expected[] = {20, 7, 7};
    for (int i = 0; i < 3; ++i) {
        const auto draws = frame(overlays, *tracks, 10.0f * (i + 1));
        ASSERT_FALSE(draws.empty());
        EXPECT_EQ(overlays.photoIndex, expected[i]);
        EXPECT_EQ(imageOf(draws[0]), photos[expected[i]]);
    }
    // A key fires once: the same row again picks nothing new.
    const std::int32_t seedBefore = overlays.overlayRandom.seed;
    // Row 30.5 floors to 30, the row of the key that already fired.
    frame(overlays, *tracks, 30.5f);
    EXPECT_EQ(overlays.overlayRandom.seed, seedBefore);
}

TEST_F(FlashOverlaysTest, QualityFlashLeavesThePhotoGeneratorAlone) {
    // A negative key triggers the quality card rather than a photo, and its magnitude, 4, becomes
    // the fade length: 255 at row 200, 127 at 202, 0 at 204.
    auto tracks = tracksFrom("rows 300\ntrack 15\n  200 -4\n");
    FlashOverlays overlays(overlayImages());
    overlays.seed();
    const std::int32_t seedBefore = overlays.overlayRandom.seed;
    const struct {
        float row;
        int alpha;
    } fades[] = {{200.0f, 255}, {202.0f, 127}, {204.0f, 0}};
    for (const auto& f : fades) {
        const auto draws = frame(overlays, *tracks, f.row);
        ASSERT_EQ(draws.size(), 2u);
        EXPECT_EQ(imageOf(draws[1]), quality);
        EXPECT_EQ(alphaOf(draws[1]), f.alpha) << "row " << f.row;
        EXPECT_EQ(alphaOf(draws[0]), 0) << "the photo was never triggered";
    }
    // photoIndex still 0 and an unchanged seed show the quality key drew no photo pick.
    EXPECT_EQ(overlays.photoIndex, 0);
    EXPECT_EQ(overlays.overlayRandom.seed, seedBefore);
    EXPECT_EQ(overlays.qualityStart, 200);
    EXPECT_FLOAT_EQ(overlays.qualityDuration, 4.0f);
}

TEST_F(FlashOverlaysTest, WhiteFlashLastsOneAndAHalfRows) {
    // Key 1 on track 20 gives a white flash fading over 1.5 rows, so halfway, at row 50.75, alpha
    // is about 127.
    auto tracks = tracksFrom("rows 100\ntrack 20\n  50 1\n");
    FlashOverlays overlays(overlayImages());
    const struct {
        float row;
        int alpha;
    } fades[] = {{50.0f, 255}, {50.75f, 127}, {51.5f, 0}, {60.0f, 0}};
    for (const auto& f : fades) {
        const auto draws = frame(overlays, *tracks, f.row);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(imageOf(draws[0]), white);
        // Compared within 1, allowing for rounding of the fractional fade.
        EXPECT_NEAR(alphaOf(draws[0]), f.alpha, 1) << "row " << f.row;
    }
}

TEST_F(FlashOverlaysTest, SeekingBackBeforeAStartPassesAlphaAboveOne) {
    // fade is 1 - (row - start) / duration: (96 - 100) / 8 = -0.5 gives 1.5 and (104 - 100) / 8 =
    // 0.5 gives 0.5; past the end it is held at 0 rather than going negative, but nothing caps it
    // at 1.
    EXPECT_FLOAT_EQ(FlashOverlays::fade(96.0f, 100, 8.0f), 1.5f);
    EXPECT_FLOAT_EQ(FlashOverlays::fade(104.0f, 100, 8.0f), 0.5f);
    EXPECT_EQ(FlashOverlays::fade(200.0f, 100, 8.0f), 0.0f);
}

TEST_F(FlashOverlaysTest, CreditCardsAndEndCard) {
    auto tracks = tracksFrom("rows 10\n");
    FlashOverlays overlays(overlayImages());
    // Parts 16 to 23 each show credits[part - 16], added at full alpha; parts 10 to 15 and 24 to
    // 29 draw nothing.
    for (int part = 10; part < 30; ++part) {
        device.clearLog();
        overlays.drawCreditCard(part);
        if (part >= 16 && part <= 23) {
            ASSERT_EQ(device.draws().size(), 1u) << part;
            EXPECT_EQ(imageOf(device.draws()[0]), credits[part - 16]);
            EXPECT_TRUE(blends(device.draws()[0], D3DBLEND_ONE, D3DBLEND_ONE));
            EXPECT_EQ(alphaOf(device.draws()[0]), 255);
        } else {
            EXPECT_TRUE(device.draws().empty()) << part;
        }
    }
    // Part 79 lies just below the first part tested to hold the end card.
    for (int part : {79, 80, 95}) {
        const auto draws = frame(overlays, *tracks, 5.0f, part);
        if (part < 80) {
            EXPECT_TRUE(draws.empty());
        } else {
            ASSERT_EQ(draws.size(), 1u);
            EXPECT_EQ(imageOf(draws[0]), end);
            EXPECT_TRUE(blends(draws[0], D3DBLEND_ONE, D3DBLEND_ONE));
        }
    }
}

}  // namespace
