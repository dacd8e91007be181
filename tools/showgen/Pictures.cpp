/*
 * Draws the show's screen pictures, speech strips and set textures on Canvas and writes them as
 * PNG or JPEG, returning the file names written. Cards and portraits are drawn at 800×600 and
 * resampled to their stored size; photos are procedural in four styles chosen by index and seeded
 * so an index always gives the same picture. Text goes through TextRenderer with the fonts of
 * FontSet, and glowText lays a blurred halo of the text under it. Speech pictures leave a
 * transparent window where the strip lines sit on screen, and the strips carry dark letters on
 * white.
 */
#include "Pictures.h"

#include <algorithm>
#include <cmath>

#include "Canvas.h"
#include "Noise.h"
#include "TextRenderer.h"
#include "vocab/AssetNames.h"

namespace {

// Every card, photo and portrait is drawn at this size.
constexpr int screenW = 800, screenH = 600;
constexpr float pi = 3.14159265f;

void savePng(const Canvas& c, const std::string& dir, const std::string& name, int w, int h, bool alpha,
             std::vector<std::string>& written) {
    // Resampled to w by h; the name is recorded after writing.
    c.resized(w, h).writePng(dir + "/" + name, alpha);
    written.push_back(name);
}

// Text with a soft halo of its own colour, for cards that are added onto the picture.
void glowText(Canvas& canvas, const TextRenderer& font, const std::string& text, float cx, float baseline,
              float size, Rgba colour, float spacing, float glowRadius, float glowStrength) {
    // A transparent layer; text drawn in white so only its alpha coverage is used.
    Canvas halo(canvas.width(), canvas.height(), {0, 0, 0, 0});
    font.drawCentred(halo, text, cx, baseline, size, {1, 1, 1, 1}, spacing);
    // Two box blurs in a row give a smoother, wider falloff than one.
    halo.boxBlur(static_cast<int>(glowRadius));
    halo.boxBlur(static_cast<int>(glowRadius));
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            const float k = halo.at(x, y).a;
            // Added as light scaled by coverage, so the halo brightens without covering.
            if (k > 0) canvas.add(x, y, colour, k * glowStrength);
        }
    // The text itself is 60% of the way to white.
    font.drawCentred(canvas, text, cx, baseline, size, mix(colour, {1, 1, 1, 1}, 0.6f), spacing);
}

// ---------------------------------------------------------------- photos

Rgba palette(float hue, float t) {
    // Three hues a third apart, blended smoothly along t; dark at 0, bright at 1.
    const float h = hue + 0.18f * std::sin(t * pi * 2.0f);
    // Saturation falls from 0.75 to 0.4 and value rises quadratically from 0.08 to 1.
    return hsv(h, 0.75f - 0.35f * t, 0.08f + 0.92f * t * t);
}

Canvas photo(int index) {
    // Each index gets its own seed, so layout choices differ per photo but repeat across runs.
    Sequence seq(1000U + static_cast<std::uint32_t>(index) * 7919U);
    const float hue = seq.unit();
    // Styles repeat every four photos.
    const int style = index % 4;
    Canvas c(screenW, screenH);
    c.verticalGradient(hsv(hue + 0.55f, 0.8f, 0.12f), hsv(hue, 0.7f, 0.02f));
    const std::uint32_t seed = 77U + static_cast<std::uint32_t>(index);
    if (style == 0) {  // ribbons of light drifting across a dark sky
        const float freq = seq.range(1.5f, 3.0f), warp = seq.range(0.6f, 1.4f), slope = seq.range(-0.4f, 0.4f);
        for (int y = 0; y < screenH; ++y)
            for (int x = 0; x < screenW; ++x) {
                // Both axes are divided by 600 so the pattern is not stretched.
                const float u = x / 600.0f, v = y / 600.0f;
                const float n = fbm(u * 2.0f, v * 2.0f, seed);
                const float band = std::sin((v + slope * u + n * warp) * freq * pi * 2.0f);
                // The sixth power narrows each sine crest into a thin ribbon.
                const float k = std::pow(std::max(0.0f, band), 6.0f);
                c.add(x, y, palette(hue, 0.5f + 0.5f * n), k * 1.1f);
            }
    } else if (style == 1) {  // out-of-focus lights
        // 40 to 69 lights.
        const int count = 40 + seq.below(30);
        for (int i = 0; i < count; ++i) {
            const float r = seq.range(10.0f, 70.0f);
            const Rgba col = palette(hue + seq.range(-0.12f, 0.12f), seq.range(0.4f, 1.0f));
            const float x = seq.range(0, screenW), y = seq.range(0, screenH);
            c.glow(x, y, r * 1.8f, col, 0.35f);
            c.fillCircle(x, y, r, {col.r, col.g, col.b, seq.range(0.15f, 0.45f)}, 3.0f);
        }
    } else if (style == 2) {  // interfering ripples
        float cx[3], cy[3];
        for (int i = 0; i < 3; ++i) {
            cx[i] = seq.range(100, 700);
            cy[i] = seq.range(80, 520);
        }
        const float wave = seq.range(0.05f, 0.09f);
        for (int y = 0; y < screenH; ++y)
            for (int x = 0; x < screenW; ++x) {
                float s = 0;
                for (int i = 0; i < 3; ++i) s += std::sin(std::hypot(x - cx[i], y - cy[i]) * wave);
                // The sum of three sines lies in -3..3; mapped to 0..1 and cubed so the troughs
                // stay dark.
                const float k = std::pow((s / 3.0f) * 0.5f + 0.5f, 3.0f);
                c.add(x, y, palette(hue, k), k * 1.3f);
            }
    } else {  // a bloom of petals around a bright heart
        const float cx = seq.range(300, 500), cy = seq.range(220, 380);
        // 5 to 10 petals.
        const int petals = 5 + seq.below(6);
        const float twist = seq.range(-2.0f, 2.0f);
        for (int y = 0; y < screenH; ++y)
            for (int x = 0; x < screenW; ++x) {
                const float dx = x - cx, dy = y - cy, r = std::hypot(dx, dy) / 300.0f;
                // Adding an angle that grows with radius turns the petals into a spiral.
                const float a = std::atan2(dy, dx) + twist * r;
                // |cos(a * petals / 2)| has `petals` peaks per turn.
                const float petal = std::pow(std::fabs(std::cos(a * petals * 0.5f)), 3.0f);
                // exp(-6r) adds the bright heart on top of the petals.
                const float k = 1.4f * petal * std::exp(-r * 1.2f) + 0.8f * std::exp(-r * 6.0f);
                c.add(x, y, palette(hue + r * 0.3f, std::min(1.0f, k)), k);
            }
    }
    // A fine grain over everything so the picture reads as a photograph.
    for (int y = 0; y < screenH; ++y)
        for (int x = 0; x < screenW; ++x) c.add(x, y, {1, 1, 1, 1}, (hashUnit(x, y, seed) - 0.5f) * 0.025f);
    c.vignette(0.9f);
    return c;
}

// ---------------------------------------------------------------- cards

Canvas blackCard() { return Canvas(screenW, screenH, {0, 0, 0, 1}); }

struct Credit {
    const char* role;
    const char* name;
    const char* note;
};

// Sized by the list of credit images, one entry per image.
const Credit credits[assetnames::credits.size()] = {
    {"the Halvard Collective presents", "RIZODA", "a real-time show in 155 beats per minute"},
    {"code", "Orrin Talvesk", "engine, effects and late nights"},
    {"music", "Pelko", "\"Electric Sensations\""},
    {"graphics", "Mireille Kandos", "pictures, cards and type"},
    {"3d set", "Jasper Quillane", "the quorix and its hall"},
    {"choreography", "Nadia Vorst", "every key on every beat"},
    {"speech", "Bram & Teodor Ferrow", "father and son"},
    {"greetings", "to all who still count in rows", "see you at the next party"},
};

Canvas creditCard(int i, const FontSet& fonts) {
    TextRenderer bold(fonts.bold), regular(fonts.regular);
    Canvas c = blackCard();
    // The accent hue moves 0.06 per credit.
    const Rgba accent = hsv(0.52f + 0.06f * i, 0.65f, 1.0f);
    const float base = 470.0f;
    regular.drawCentred(c, credits[i].role, 400, base - 62, 22, accent, 3.0f);
    // Names wider than 720 px at size 54 drop to size 40.
    const float nameSize = bold.measure(credits[i].name, 54) > 720 ? 40.0f : 54.0f;
    glowText(c, bold, credits[i].name, 400, base, nameSize, accent, 0, 6, 0.9f);
    const float lineHalf = 150.0f;
    // Underline 300 px wide under the name.
    c.line(400 - lineHalf, base + 22, 400 + lineHalf, base + 22, 1.5f, {accent.r, accent.g, accent.b, 0.8f});
    regular.drawCentred(c, credits[i].note, 400, base + 56, 20, {0.75f, 0.75f, 0.8f, 1});
    return c;
}

Canvas loadingCard(const FontSet& fonts) {
    TextRenderer bold(fonts.bold), regular(fonts.regular);
    Canvas c(screenW, screenH);
    c.verticalGradient({0.02f, 0.05f, 0.08f, 1}, {0.0f, 0.0f, 0.02f, 1});
    for (int i = 0; i < 40; ++i) {  // the rods of the show, resting
        // 40 rods 16 px apart from x = 80, heights 30..90 px, all standing on y = 360.
        const float x = 80.0f + i * 16.0f, h = 30.0f + 60.0f * (0.5f + 0.5f * std::sin(i * 0.7f));
        c.fillRoundRect(x, 360 - h, x + 6, 360, 3, hsv(0.45f + i * 0.006f, 0.6f, 0.5f, 0.8f));
    }
    glowText(c, bold, "RIZODA", 400, 270, 96, {0.3f, 0.9f, 0.8f, 1}, 12, 10, 0.8f);
    regular.drawCentred(c, "loading the show ...", 400, 430, 24, {0.7f, 0.8f, 0.85f, 1}, 2);
    regular.drawCentred(c, "the Halvard Collective", 400, 560, 16, {0.4f, 0.45f, 0.5f, 1}, 2);
    return c;
}

Canvas qualityCard(const FontSet& fonts) {
    TextRenderer bold(fonts.bold);
    Canvas c = blackCard();
    const Rgba gold{1.0f, 0.7f, 0.25f, 1};
    for (int i = 0; i < 24; ++i) {  // rays from behind the stamp
        // 24 rays 15° apart; the blur softens only them, since the rings and text come after.
        const float a = i * pi / 12.0f;
        c.line(400, 300, 400 + std::cos(a) * 520, 300 + std::sin(a) * 520, 10, {0.35f, 0.18f, 0.04f, 0.6f});
    }
    c.boxBlur(3);
    c.ring(400, 300, 200, 6, gold);
    c.ring(400, 300, 182, 2, gold);
    glowText(c, bold, "QUALITY", 400, 292, 62, gold, 4, 8, 1.0f);
    glowText(c, bold, "GFX", 400, 362, 52, gold, 14, 8, 1.0f);
    return c;
}

Canvas whiteCard() {
    Canvas c(screenW, screenH, {1, 1, 1, 1});
    for (int y = 0; y < screenH; ++y)
        for (int x = 0; x < screenW; ++x) {
            const float u = (x - 400) / 400.0f, v = (y - 300) / 300.0f;
            // 1 at the centre, 0.76 in the corners.
            const float k = 1.0f - 0.12f * (u * u + v * v);
            // Blue slightly lower for a warm white.
            c.at(x, y) = {k, k, k * 0.98f, 1};
        }
    return c;
}

Canvas endCard(const FontSet& fonts) {
    TextRenderer bold(fonts.bold), regular(fonts.regular);
    Canvas c = blackCard();
    glowText(c, bold, "thanks for watching", 400, 470, 44, {0.95f, 0.45f, 0.6f, 1}, 1, 6, 0.8f);
    regular.drawCentred(c, "RIZODA  -  the Halvard Collective", 400, 515, 20, {0.7f, 0.7f, 0.75f, 1}, 3);
    regular.drawCentred(c, "press escape to leave", 400, 575, 14, {0.4f, 0.4f, 0.45f, 1}, 2);
    return c;
}

// ---------------------------------------------------------------- speech

// Strip centre lines on screen and strip height, fixed by how the speech scenes place their strips.
constexpr int stripHeight = 32;
// Screen centre lines of the father's and the son's strip.
constexpr float dadStripY = 75.0f, sonStripY = 425.0f;
// 32 texels shown three times as tall, half of which is 48 px.
constexpr float stripHalfPx = stripHeight * 3 * 0.5f;

// r is the head radius; every part of the face is placed and sized by it.
struct Face {
    float cx, cy, r;
    Rgba skin, hair, shirt, background0, background1;
    bool beard, glasses;
};

// Drawn back to front: the hair circle before the head so only its rim shows, beard after the
// head, fringe last.
void drawPortrait(Canvas& c, const Face& f, std::uint32_t seed) {
    c.verticalGradient(f.background0, f.background1);
    for (int y = 0; y < screenH; ++y)  // a soft textured wall
        for (int x = 0; x < screenW; ++x) c.add(x, y, {1, 1, 1, 1}, (fbm(x / 90.0f, y / 90.0f, seed) - 0.5f) * 0.08f);
    for (int i = 0; i < 5; ++i)  // window light falling across the wall
        c.line(520.0f + i * 60, 0, 320.0f + i * 60, 600, 24, {1, 1, 0.9f, 0.05f});
    // Shoulders and neck.
    c.fillRoundRect(f.cx - f.r * 2.2f, f.cy + f.r * 1.25f, f.cx + f.r * 2.2f, f.cy + f.r * 4.0f, f.r * 0.9f, f.shirt);
    // The neck is 15% darker than the face.
    c.fillRoundRect(f.cx - f.r * 0.35f, f.cy + f.r * 0.6f, f.cx + f.r * 0.35f, f.cy + f.r * 1.4f, 10, mix(f.skin, {0, 0, 0, 1}, 0.15f));
    // Hair behind, head, ears.
    c.fillCircle(f.cx, f.cy - f.r * 0.12f, f.r * 1.06f, f.hair, 1.5f);
    c.fillCircle(f.cx - f.r * 0.98f, f.cy + f.r * 0.05f, f.r * 0.2f, f.skin, 1.5f);
    c.fillCircle(f.cx + f.r * 0.98f, f.cy + f.r * 0.05f, f.r * 0.2f, f.skin, 1.5f);
    c.fillCircle(f.cx, f.cy + f.r * 0.08f, f.r * 0.95f, f.skin, 1.5f);
    if (f.beard) {
        for (int i = 0; i < 7; ++i) {
            // Seven circles from 0.15π to 0.85π, below the centre since y grows downwards, round
            // the chin.
            const float a = pi * (0.15f + 0.7f * i / 6.0f);
            c.fillCircle(f.cx + std::cos(a) * f.r * 0.62f, f.cy + f.r * 0.25f + std::sin(a) * f.r * 0.55f, f.r * 0.3f, f.hair, 1.5f);
        }
    }
    // Fringe.
    for (int i = 0; i < 6; ++i)
        c.fillCircle(f.cx - f.r * 0.6f + i * f.r * 0.24f, f.cy - f.r * 0.78f + (i % 2) * f.r * 0.06f, f.r * 0.26f, f.hair, 1.5f);
    // Eyes, brows, nose, open mouth.
    for (int side = -1; side <= 1; side += 2) {
        // side -1 draws the left eye, +1 the right.
        const float ex = f.cx + side * f.r * 0.36f, ey = f.cy - f.r * 0.05f;
        c.fillCircle(ex, ey, f.r * 0.13f, {1, 1, 1, 1});
        c.fillCircle(ex + f.r * 0.03f, ey + f.r * 0.02f, f.r * 0.07f, {0.12f, 0.1f, 0.1f, 1});
        // The brows tilt opposite ways on each side.
        c.line(ex - f.r * 0.15f, ey - f.r * 0.24f, ex + f.r * 0.15f, ey - f.r * 0.27f + side * f.r * 0.02f, f.r * 0.06f, mix(f.hair, {0, 0, 0, 1}, 0.3f));
        if (f.glasses) c.ring(ex, ey, f.r * 0.22f, f.r * 0.04f, {0.15f, 0.12f, 0.1f, 1});
    }
    if (f.glasses) c.line(f.cx - f.r * 0.14f, f.cy - f.r * 0.05f, f.cx + f.r * 0.14f, f.cy - f.r * 0.05f, f.r * 0.04f, {0.15f, 0.12f, 0.1f, 1});
    c.line(f.cx, f.cy + f.r * 0.02f, f.cx - f.r * 0.06f, f.cy + f.r * 0.28f, f.r * 0.06f, mix(f.skin, {0.4f, 0.15f, 0.1f, 1}, 0.35f));
    // Dark open mouth with a pink tongue inside.
    c.fillCircle(f.cx, f.cy + f.r * 0.52f, f.r * 0.17f, {0.35f, 0.08f, 0.1f, 1});
    c.fillCircle(f.cx, f.cy + f.r * 0.58f, f.r * 0.09f, {0.85f, 0.4f, 0.45f, 1});
}

// The speech window: cream where the strip shows through (transparent), with a dark rim and a
// tail pointing at the speaker's mouth.
void speechWindow(Canvas& c, float stripY, float tailX, float tailY) {
    // The window covers the strip plus 14 px each way; for the father, 75 gives y0 = 13 and y1 =
    // 137.
    const float y0 = stripY - stripHalfPx - 14, y1 = stripY + stripHalfPx + 14;
    const Rgba rim{0.1f, 0.08f, 0.12f, 1}, cream{1.0f, 0.98f, 0.92f, 1};
    // The tail starts at the edge nearer its tip: below the father's window, above the son's.
    const float tailBase = tailY > stripY ? y1 : y0;
    // Tails go first so the boxes cover their bases; the rim triangle is a little larger than the
    // cream one so a rim shows round it.
    c.fillTriangle(tailX - 46, tailBase, tailX + 6, tailBase, tailX, tailY + (tailY > stripY ? 8.0f : -8.0f), rim);
    c.fillTriangle(tailX - 38, tailBase, tailX, tailBase, tailX - 1, tailY, cream);
    c.fillRoundRect(24, y0 - 6, 776, y1 + 6, 34, rim);
    c.fillRoundRect(30, y0, 770, y1, 28, cream);
    // Only the cream box turns transparent; the rim and tail stay opaque.
    c.cutRoundRect(30, y0, 770, y1, 28, 0.0f);
}

// Bearded face with glasses at (400, 330), radius 120, wall seed 501.
Canvas dadPicture() {
    Canvas c(screenW, screenH);
    drawPortrait(c, {400, 330, 120, {0.92f, 0.72f, 0.58f, 1}, {0.35f, 0.3f, 0.28f, 1}, {0.25f, 0.32f, 0.45f, 1},
                     {0.55f, 0.42f, 0.3f, 1}, {0.3f, 0.2f, 0.14f, 1}, true, true},
                 501U);
    speechWindow(c, dadStripY, 500, 215);
    return c;
}

// Face at (400, 190), radius 95, no beard or glasses, wall seed 502.
Canvas sonPicture() {
    Canvas c(screenW, screenH);
    drawPortrait(c, {400, 190, 95, {0.98f, 0.8f, 0.66f, 1}, {0.85f, 0.55f, 0.2f, 1}, {0.75f, 0.2f, 0.22f, 1},
                     {0.25f, 0.45f, 0.6f, 1}, {0.1f, 0.18f, 0.3f, 1}, false, false},
                 502U);
    speechWindow(c, sonStripY, 470, 285);
    return c;
}

struct Line {
    const char* text;
    float firstTexel;  // where the line starts in the strip
    float lastTexel;   // where it must have ended to be read in time
};

// A speech strip: white (leaves the picture unchanged when multiplied), dark letters.
Canvas strip(int width, const std::vector<Line>& lines, const TextRenderer& font) {
    // As tall as stripHeight; white everywhere except the letters.
    Canvas c(width, stripHeight, {1, 1, 1, 1});
    for (const Line& l : lines) {
        float size = 21.0f;
        while (size > 12.0f && font.measure(l.text, size) > l.lastTexel - l.firstTexel) size -= 0.5f;
        // Baseline 23 of the 32 rows.
        font.draw(c, l.text, l.firstTexel, 23.0f, size, {0.12f, 0.1f, 0.22f, 1});
    }
    return c;
}

}  // namespace

const std::vector<std::string>& photoNames() {
    // Built once on first call from the asset names.
    static const std::vector<std::string> names(assetnames::photos.begin(), assetnames::photos.end());
    return names;
}

std::vector<std::string> writeScreenImages(const std::string& dir, const FontSet& fonts) {
    std::vector<std::string> written;
    // Resampled from 800×600 to 1024×512, without alpha.
    savePng(loadingCard(fonts), dir, assetnames::loadingImage, 1024, 512, false, written);
    for (std::size_t i = 0; i < photoNames().size(); ++i) {
        // Photos are stored as 512×512 JPEG at quality 88.
        photo(static_cast<int>(i)).resized(512, 512).writeJpeg(dir + "/" + photoNames()[i], 88);
        written.push_back(photoNames()[i]);
    }
    for (std::size_t i = 0; i < assetnames::credits.size(); ++i)
        savePng(creditCard(static_cast<int>(i), fonts), dir, assetnames::credits[i], 1024, 512, false, written);
    savePng(qualityCard(fonts), dir, assetnames::qualityCard, 1024, 512, false, written);
    // The white card is stored at 256×256.
    savePng(whiteCard(), dir, assetnames::whiteCard, 256, 256, false, written);
    savePng(endCard(fonts), dir, assetnames::endCard, 1024, 512, false, written);
    return written;
}

// The father's strip is 4096 texels long, the son's 2048.
std::vector<std::string> writeSpeech(const std::string& dir, const FontSet& fonts) {
    std::vector<std::string> written;
    TextRenderer font(fonts.condensed);
    // Texel ranges follow the scroll of each scene: the father's strip is read twice (first and
    // third speech scene), the son's once, at twice the speed.
    strip(4096,
          {{"Son, sit down a moment. Back in my day we pushed every single pixel by hand.", 1150, 2080},
           {"Then promise me one thing: whatever it dreams up, make it dance to the beat and never drop a frame.", 2600, 3840}},
          font)
        .writePng(dir + "/" + assetnames::dadSpeech, false);
    written.push_back(assetnames::dadSpeech);
    strip(2048, {{"Dad, nobody pushes pixels any more! The machine dreams up the rods, the light and the music all by itself!", 570, 1760}},
          font)
        .writePng(dir + "/" + assetnames::sonSpeech, false);
    written.push_back(assetnames::sonSpeech);
    // Portraits keep alpha so their windows stay transparent.
    savePng(dadPicture(), dir, assetnames::dadSpeaks, 1024, 512, true, written);
    savePng(sonPicture(), dir, assetnames::sonSpeaks, 1024, 512, true, written);
    return written;
}

// File names here are written directly rather than taken from the asset names.
std::vector<std::string> writeSetTextures(const std::string& dir) {
    std::vector<std::string> written;
    {  // brushed, panelled metal of the centrepiece
        Canvas c(256, 256);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                // Noise is stretched along x much more than y, giving horizontal streaks.
                const float streak = fbm(x / 64.0f, y / 1.5f, 11U, 3);
                // Seams 2 px wide every 64 px darken to 55%; 256 is a multiple of 64, so the
                // texture tiles.
                const float seam = (x % 64 < 2 || y % 64 < 2) ? 0.55f : 1.0f;
                const float v = (0.42f + 0.3f * streak) * seam;
                c.at(x, y) = {v * 0.9f, v * 0.95f, v * 1.05f, 1};
            }
        c.writePng(dir + "/quorix_metal.png", false);
        written.push_back("quorix_metal.png");
    }
    {  // reflection map: dark floor, bright horizon, warm and cool lamps
        Canvas c(256, 256);
        c.verticalGradient({0.25f, 0.22f, 0.3f, 1}, {0.02f, 0.03f, 0.06f, 1});
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                // A Gaussian band at row 128 forms the bright horizon.
                const float h = std::exp(-std::pow((y - 128) / 18.0f, 2.0f));
                // The sine makes about four bright patches across the 256 columns.
                c.add(x, y, {0.35f, 0.5f, 0.6f, 1}, h * (0.7f + 0.3f * std::sin(x * 0.098f)));
            }
        c.glow(70, 60, 60, {1.0f, 0.6f, 0.3f, 1}, 0.9f);
        c.glow(190, 80, 50, {0.3f, 0.6f, 1.0f, 1}, 0.8f);
        c.glow(128, 20, 40, {1, 1, 1, 1}, 0.6f);
        c.writePng(dir + "/quorix_env.png", false);
        written.push_back("quorix_env.png");
    }
    {  // glowing bands of the rings
        Canvas c(256, 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 256; ++x) {
                // Colour alternates every 32 px, eight periods across the width.
                const float band = 0.5f + 0.5f * std::sin(x * pi / 16.0f);
                // Zero at the top and bottom rows, one in the middle, so brightness goes from 30%
                // to 100%.
                const float edge = std::sin(y * pi / 63.0f);
                const Rgba col = mix({0.1f, 0.9f, 1.0f, 1}, {1.0f, 0.25f, 0.8f, 1}, band);
                c.at(x, y) = {col.r * (0.3f + 0.7f * edge), col.g * (0.3f + 0.7f * edge), col.b * (0.3f + 0.7f * edge), 1};
            }
        c.writePng(dir + "/quorix_glow.png", false);
        written.push_back("quorix_glow.png");
    }
    {  // floor tiles with lit seams, tiling in both directions
        Canvas c(512, 512);
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 512; ++x) {
                const int tx = x / 64, ty = y / 64;
                // Each 64 px tile gets its own tone from hashUnit, plus fine noise.
                const float tone = 0.08f + 0.06f * hashUnit(tx, ty, 5U) + 0.04f * fbm(x / 40.0f, y / 40.0f, 6U);
                // Distance to the nearest tile edge; the glow exp(-d/2) is 1 on the edge and about
                // 0.37 two pixels in.
                const int dx = std::min(x % 64, 63 - x % 64), dy = std::min(y % 64, 63 - y % 64);
                const float seam = std::exp(-static_cast<float>(std::min(dx, dy)) / 2.0f);
                c.at(x, y) = {tone + seam * 0.1f, tone + seam * 0.55f, tone * 1.2f + seam * 0.6f, 1};
            }
        c.writePng(dir + "/quorix_floor.png", false);
        written.push_back("quorix_floor.png");
    }
    {  // stone panels of the pillars
        Canvas c(256, 256);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                const float n = fbm(x / 32.0f, y / 32.0f, 21U);
                // Grooves 3 px high every 64 rows and 2 px wide every 128 columns.
                const bool groove = (y % 64) < 3 || (x % 128) < 2;
                const float v = groove ? 0.12f : 0.35f + 0.25f * n;
                c.at(x, y) = {v * 1.05f, v, v * 0.92f, 1};
            }
        c.writePng(dir + "/quorix_stone.png", false);
        written.push_back("quorix_stone.png");
    }
    {  // the hall's sky: a deep gradient with nebulae and stars
        Canvas c(1024, 512);
        c.verticalGradient({0.02f, 0.02f, 0.08f, 1}, {0.1f, 0.04f, 0.12f, 1});
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 1024; ++x) {
                // Seamless around the dome: noise sampled on a circle.
                const float a = x / 1024.0f * 2.0f * pi;
                // x maps to a circle of radius 3 in noise space, so the left and right edges meet.
                const float n = fbm(4.0f + std::cos(a) * 3.0f, y / 80.0f + std::sin(a) * 3.0f, 31U, 5);
                // Only noise above 0.45 shows as nebula.
                const float k = std::pow(std::max(0.0f, n - 0.45f) * 2.2f, 2.0f);
                c.add(x, y, mix({0.5f, 0.15f, 0.6f, 1}, {0.1f, 0.5f, 0.7f, 1}, fbm(x / 200.0f, y / 200.0f, 32U)), k);
                // About one pixel in 400 becomes a star; swapping x and y gives a separate random
                // brightness.
                if (hashUnit(x, y, 33U) > 0.9975f) c.add(x, y, {1, 1, 1, 1}, 0.5f + 0.5f * hashUnit(y, x, 34U));
            }
        // The sky is stored as JPEG at quality 90.
        c.writeJpeg(dir + "/quorix_sky.jpg", 90);
        written.push_back("quorix_sky.jpg");
    }
    return written;
}
