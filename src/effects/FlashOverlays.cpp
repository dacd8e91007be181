#include "effects/FlashOverlays.h"

#include "platform/gfx/d3d9.h"
#include "render/ScreenImage.h"
#include "sync/SyncTracks.h"
#include "vocab/Parts.h"

float FlashOverlays::fade(float row, int start, float duration) {
    const float alpha = 1.0f - (row - static_cast<float>(start)) / duration;
    return alpha < 0.0f ? 0.0f : alpha;
}

void FlashOverlays::drawCreditCard(int part) {
    const PartLayers& layers = partLayers(part);
    if (!layers.draws(Layer::creditCard)) return;
    const long long card = static_cast<long long>(part) - layers.first;
    if (card >= creditCount) return;  // a credit range longer than the cards shows none past them
    images_.credits[static_cast<std::size_t>(card)]->drawQuad(D3DBLEND_ONE, D3DBLEND_ONE, 1.0f);
}

void FlashOverlays::drawFlashes(float row, int intRow, SyncTracks& tracks) {
    // The flash track is one trigger for two flashes: a positive key starts a photo flash
    // lasting that many rows, a negative key the quality flash. The trigger is asked once per
    // frame.
    const bool photoOrQuality = tracks.triggered(Track::flash);
    if (photoOrQuality && tracks.value(Track::flash) > 0.0f) {
        photoIndex = overlayRandom.next() % photoCount;
        photoDuration = tracks.value(Track::flash);
        photoStart = intRow;
    }
    if (tracks.active(Track::flash)) {
        images_.photos[photoIndex]->drawQuad(D3DBLEND_SRCALPHA, D3DBLEND_ONE, fade(row, photoStart, photoDuration));
    }
    if (photoOrQuality && tracks.value(Track::flash) < 0.0f) {
        qualityStart = intRow;
        qualityDuration = -tracks.value(Track::flash);
    }
    if (tracks.active(Track::flash)) {
        images_.quality->drawQuad(D3DBLEND_SRCALPHA, D3DBLEND_ONE, fade(row, qualityStart, qualityDuration));
    }

    if (tracks.triggered(Track::white)) whiteStart = intRow;
    if (tracks.active(Track::white)) {
        // A flash of one and a half rows.
        float alpha = 1.0f - (row - static_cast<float>(whiteStart)) * 0.6666667f;
        if (alpha < 0.0f) alpha = 0.0f;
        images_.white->drawQuad(D3DBLEND_SRCALPHA, D3DBLEND_ONE, alpha);
    }
}

void FlashOverlays::drawEndCard() { images_.end->drawQuad(D3DBLEND_ONE, D3DBLEND_ONE, 1.0f); }
