#pragma once

#include <array>
#include <cstdint>

#include "core/Random.h"

class ScreenImage;
class SyncTracks;

// The full-screen image layers over the 3D picture: photo and quality flashes (track 15,
// positive and negative keys), the white flash (track 20), the credit cards (parts 16-23) and
// the end card (part 80 on). Start rows are integer rows; a start of -31337 lies before any
// row of the show, so nothing flashes before its first key.
class FlashOverlays {
public:
    static constexpr int photoCount = 24;
    static constexpr int creditCount = 8;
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
    // The credit card of parts 16 to 23, drawn under the swarm.
    void drawCreditCard(int part);
    // Photo, quality and white flashes, then the end card; drawn after the swarm.
    void drawFlashes(float row, int intRow, int part, SyncTracks& tracks);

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
