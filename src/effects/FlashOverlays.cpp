#include "effects/FlashOverlays.h"

#include "platform/gfx/d3d9.h"
#include "render/ScreenImage.h"
#include "sync/SyncTracks.h"

float FlashOverlays::fade(float row, int start, float duration) {
    const float alpha = 1.0f - (row - static_cast<float>(start)) / duration;
    return alpha < 0.0f ? 0.0f : alpha;
}

void FlashOverlays::drawCreditCard(int part) {
    if (part < 16 || part > 23) return;
    images_.credits[part - 16]->drawQuad(D3DBLEND_ONE, D3DBLEND_ONE, 1.0f);
}

void FlashOverlays::drawFlashes(float row, int intRow, int part, SyncTracks& tracks) {
    // Track 15 is one trigger for two flashes: a positive key starts a photo flash lasting
    // that many rows, a negative key the quality flash. The trigger is asked once per frame.
    const bool photoOrQuality = tracks.triggered(15);
    if (photoOrQuality && tracks.value(15) > 0.0f) {
        photoIndex = overlayRandom.next() % photoCount;
        photoDuration = tracks.value(15);
        photoStart = intRow;
    }
    if (tracks.active(15)) {
        images_.photos[photoIndex]->drawQuad(D3DBLEND_SRCALPHA, D3DBLEND_ONE, fade(row, photoStart, photoDuration));
    }
    if (photoOrQuality && tracks.value(15) < 0.0f) {
        qualityStart = intRow;
        qualityDuration = -tracks.value(15);
    }
    if (tracks.active(15)) {
        images_.quality->drawQuad(D3DBLEND_SRCALPHA, D3DBLEND_ONE, fade(row, qualityStart, qualityDuration));
    }

    if (tracks.triggered(20)) whiteStart = intRow;
    if (tracks.active(20)) {
        // A flash of one and a half rows.
        float alpha = 1.0f - (row - static_cast<float>(whiteStart)) * 0.6666667f;
        if (alpha < 0.0f) alpha = 0.0f;
        images_.white->drawQuad(D3DBLEND_SRCALPHA, D3DBLEND_ONE, alpha);
    }

    if (part >= 80) images_.end->drawQuad(D3DBLEND_ONE, D3DBLEND_ONE, 1.0f);
}
