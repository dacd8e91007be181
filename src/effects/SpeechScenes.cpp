/*
 * Draws the speech parts: the picture, then the scrolling strip, then the picture again. The
 * strip's horizontal scroll is chosen per part from the rows since the part began.
 */
#include "effects/SpeechScenes.h"

#include "platform/gfx/d3d9.h"
#include "render/ScreenImage.h"
#include "vocab/Parts.h"

float SpeechScenes::scroll(int part, float d) {
    switch (part) {
        case 4:
            // Part 4 sits at -900 when 48 rows have passed and moves 3 texels per row; part 5
            // moves twice as fast, starting from -600.
            return (d - 48.0f) * 3.0f - 900.0f;
        case 5:
            return d * 6.0f - 600.0f;
        default:
            return d * 3.7f + 400.0f;
    }
}

void SpeechScenes::draw(int part, float row, int partStart) {
    if (!partLayers(part).draws(Layer::speech)) return;
    ScreenImage* picture = part == 5 ? images_.sonSpeaks : images_.dadSpeaks;
    ScreenImage* strip = part == 5 ? images_.sonSpeech : images_.dadSpeech;
    const float stripY = part == 5 ? 250.0f : -450.0f;
    const float d = row - static_cast<float>(partStart);

    picture->drawQuad(D3DBLEND_ONE, D3DBLEND_ZERO, 1.0f);
    strip->drawStrip(D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, scroll(part, d), stripY, 1.0f);
    picture->drawQuadOverItself(strip->drawnPixels());
}
