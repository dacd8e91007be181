#pragma once

#include <array>
#include <cstdint>

#include "core/Random.h"
#include "vocab/AssetNames.h"

class ScreenImage;
class SyncTracks;

// The full-screen image layers over the 3D picture: photo and quality flashes (the flash
// track, positive and negative keys), the white flash (the white track), the credit cards and
// the end card (the parts whose layers hold them, vocab/Parts.h). Start rows are integer rows;
// a start of -31337 lies before any row of the show, so nothing flashes before its first key.
class FlashOverlays {
public:
    static constexpr int photoCount = static_cast<int>(assetnames::photos.size());
    static constexpr int creditCount = static_cast<int>(assetnames::credits.size());
    static constexpr int neverStarted = -31337;

    struct Images {
        std::array<ScreenImage*, photoCount> photos{};
        std::array<ScreenImage*, creditCount> credits{};
        ScreenImage* quality = nullptr;
        ScreenImage* white = nullptr;
        ScreenImage* end = nullptr;
    };

    explicit FlashOverlays(const Images& images) : images_(images) {}

    // Seeds the photo generator with 9; the shell calls it on the show's first frame.
    void seed() { overlayRandom.setSeed(9); }
    // The credit card of a part whose layers hold one (the range's first part shows the first
    // card); nothing for any other part.
    void drawCreditCard(int part);
    // Photo, quality and white flashes.
    void drawFlashes(float row, int intRow, SyncTracks& tracks);
    void drawEndCard();

    // Fade of a flash: 1 at its start row, 0 once `duration` rows have passed. No upper clamp:
    // a row before the start (after seeking back) gives more than 1.
    static float fade(float row, int start, float duration);

    Random overlayRandom;
    int photoIndex = 0;
    int photoStart = neverStarted;
    float photoDuration = 1.0f;
    int qualityStart = neverStarted;
    float qualityDuration = 1.0f;
    int whiteStart = neverStarted;

private:
    Images images_;
};
