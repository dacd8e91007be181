#include "Icon.h"

#include <cmath>

#include "Canvas.h"

void writeIcon(const std::string& path, int size) {
    // Drawn at 512 pixels and shrunk by area averaging, so small sizes stay smooth.
    constexpr float s = 512.0f;
    Canvas c(512, 512, {0, 0, 0, 0});
    Canvas back(512, 512);
    back.verticalGradient(hsv(0.72f, 0.75f, 0.30f), hsv(0.62f, 0.85f, 0.06f));
    back.glow(s * 0.5f, s * 0.52f, s * 0.42f, hsv(0.55f, 0.7f, 1.0f), 0.55f);
    // The rods: thin bright bars at a slant, in the swarm's colours.
    const float rods[][5] = {{0.16f, 0.30f, 0.38f, 0.14f, 0.08f}, {0.62f, 0.86f, 0.88f, 0.62f, 0.92f},
                             {0.10f, 0.70f, 0.30f, 0.88f, 0.52f}, {0.70f, 0.12f, 0.86f, 0.32f, 0.15f},
                             {0.22f, 0.52f, 0.12f, 0.40f, 0.60f}};
    for (const auto& r : rods) back.line(r[0] * s, r[1] * s, r[2] * s, r[3] * s, s * 0.022f, hsv(r[4], 0.6f, 1.0f, 0.85f));
    // Two rings around the crystal, one wide and flat, one upright.
    back.ring(s * 0.5f, s * 0.5f, s * 0.30f, s * 0.025f, hsv(0.13f, 0.55f, 1.0f, 0.9f));
    back.ring(s * 0.5f, s * 0.5f, s * 0.22f, s * 0.018f, hsv(0.90f, 0.45f, 1.0f, 0.8f));
    // The crystal: a diamond of four facets, lit from the upper left.
    const float cx = s * 0.5f, cy = s * 0.5f, w = s * 0.16f, top = s * 0.24f, bottom = s * 0.30f;
    back.fillTriangle(cx - w, cy, cx, cy - top, cx, cy, hsv(0.53f, 0.25f, 1.0f));
    back.fillTriangle(cx, cy - top, cx + w, cy, cx, cy, hsv(0.56f, 0.55f, 0.85f));
    back.fillTriangle(cx - w, cy, cx, cy, cx, cy + bottom, hsv(0.58f, 0.65f, 0.70f));
    back.fillTriangle(cx, cy, cx + w, cy, cx, cy + bottom, hsv(0.62f, 0.80f, 0.45f));
    back.glow(cx - w * 0.35f, cy - top * 0.45f, s * 0.05f, {1, 1, 1, 1}, 0.8f);
    // Cut out as a rounded square with a small margin.
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) c.at(x, y) = {back.at(x, y).r, back.at(x, y).g, back.at(x, y).b, 0.0f};
    c.cutRoundRect(s * 0.03f, s * 0.03f, s * 0.97f, s * 0.97f, s * 0.16f, 1.0f);
    c.resized(size, size).writePng(path, true);
}
