// Draws limited to where they can change a pixel: the scissor rectangle of the device, and
// additive screen images drawn only over the bands of their texture that hold colour. Each
// limited draw is compared with the same draw made whole.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <tuple>
#include <memory>
#include <vector>

#include "OffscreenFixture.h"
#include "RecordingFixture.h"
#include "platform/gfx/MipChain.h"
#include "render/ScreenImage.h"

namespace {

// A deterministic pattern: every pixel of the background a different colour.
std::uint32_t noise(unsigned x, unsigned y) {
    std::uint32_t h = x * 374761393u + y * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return 0xFF000000u | (h & 0x00FFFFFFu);
}

// Black but for a few coloured texels: a block, a single faint texel (1 of 255, which the
// box filter of the mip chain rounds away) and texels on the edges.
std::uint32_t card(unsigned x, unsigned y, unsigned w, unsigned h) {
    if (x >= w / 4 && x < w / 2 && y >= h / 2 && y < h / 2 + h / 8) return 0xFF80C0FFu;
    if (x == w - 7 && y == h / 5) return 0x00010000u;  // faint red, alpha 0
    if ((x == 0 && y == h / 3) || (y == h - 1 && x == w / 3)) return 0xFFFFFFFFu;
    return 0xFF000000u;
}

class DrawSkipRendered : public OffscreenTest {
protected:
    // A texture with the full mip chain, built as image files are.
    Texture* makeMippedTexture(unsigned w, unsigned h) {
        std::vector<std::uint8_t> chain(mipChainBytes(w, h));
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w; ++x) {
                const std::uint32_t t = card(x, y, w, h);
                std::memcpy(&chain[(std::size_t(y) * w + x) * 4], &t, 4);
            }
        buildMipChain(chain.data(), w, h);
        auto texture = std::make_unique<Texture>();
        EXPECT_EQ(g_device->CreateTexture(w, h, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture->texture, nullptr),
                  D3D_OK);
        std::size_t offset = 0;
        for (UINT level = 0; level < texture->texture->GetLevelCount(); ++level) {
            D3DSURFACE_DESC desc{};
            texture->texture->GetLevelDesc(level, &desc);
            D3DLOCKED_RECT locked{};
            EXPECT_EQ(texture->texture->LockRect(level, &locked, nullptr, 0), D3D_OK);
            std::memcpy(locked.pBits, &chain[offset], std::size_t(desc.Width) * desc.Height * 4);
            offset += std::size_t(desc.Width) * desc.Height * 4;
            texture->texture->UnlockRect(level);
        }
        owned_.push_back(std::move(texture));
        return owned_.back().get();
    }

    // The noise background drawn opaque, then `draw`; returns the frame's colours.
    std::vector<std::uint8_t> frameOf(Texture* background, const std::function<void()>& draw) {
        g_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        g_device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        ScreenImage back(background, 1.0f);
        back.drawQuad(D3DBLEND_ONE, D3DBLEND_ZERO, 1.0f);
        draw();
        RgbaImage image;
        EXPECT_TRUE(readBackBuffer(g_device, image));
        return image.pixels;
    }

private:
    std::vector<std::unique_ptr<Texture>> owned_;
};

TEST_F(DrawSkipRendered, ScissorLimitsDrawsButNotClears) {
    Texture* white = makeTexture(4, 4, [](unsigned, unsigned) { return 0xFFFFFFFFu; });
    ScreenImage image(white, 1.0f);
    g_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    const RECT rect{100, 50, 300, 120};
    g_device->SetScissorRect(&rect);
    g_device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    image.drawQuad(D3DBLEND_ONE, D3DBLEND_ZERO, 1.0f);
    // An empty rectangle lets nothing through.
    const RECT none{10, 10, 10, 500};
    g_device->SetScissorRect(&none);
    image.drawQuad(D3DBLEND_ONE, D3DBLEND_ZERO, 1.0f);
    g_device->SetScissorRect(&rect);
    g_device->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    finish("scissor");
    for (const auto& [x, y, inside] : std::vector<std::tuple<unsigned, unsigned, bool>>{
             {100, 50, true}, {299, 119, true}, {99, 50, false}, {100, 49, false}, {300, 119, false},
             {299, 120, false}, {10, 300, false}, {700, 500, false}})
        expectPixel(x, y, inside ? 255 : 0, inside ? 255 : 0, inside ? 255 : 0, 0, "scissored white");

    g_device->BeginScene();
    g_device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    g_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
    g_device->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    finish("scissor-clear");
    expectPixel(10, 10, 0, 0, 255, 0, "clear outside the scissor rectangle");
}

// Additive cards at 1:1, magnified, minified (mip levels 1 and 2 sampled), moved and scaled
// off-centre, with half-texel offsets: the frame is the same whether drawn whole (depth
// writes on, which the skip must not touch) or over its coloured bands only.
TEST_F(DrawSkipRendered, AdditiveCardOverItsColouredBandsEqualsTheWholeCard) {
    Texture* background = makeTexture(800, 600, noise);
    struct Case {
        unsigned w, h;
        float halfSize, x, y, scaleX, scaleY, u, v;
        D3DBLEND src;
        float alpha;
    };
    const Case cases[] = {
        {800, 600, 1.0f, 0, 0, 1, 1, 0, 0, D3DBLEND_ONE, 1.0f},
        {1024, 512, 1.0f, 0, 0, 1, 1, 0, 0, D3DBLEND_ONE, 1.0f},
        {2048, 1024, 1.0f, 0, 0, 1, 1, 0, 0, D3DBLEND_SRCALPHA, 0.6f},
        {256, 256, 1.0f, 0, 0, 1, 1, 0.5f / 256, 0.5f / 256, D3DBLEND_ONE, 1.0f},
        {512, 512, 0.5f, 0.3f, -0.2f, 1.2f, 0.8f, 0, 0, D3DBLEND_SRCALPHA, 1.0f},
        {300, 200, 1.0f, -0.6f, 0.7f, -1.0f, 1.0f, 0, 0, D3DBLEND_ONE, 1.0f},
    };
    Texture* white = makeTexture(4, 4, [](unsigned, unsigned) { return 0xFFFFFFFFu; });
    ScreenImage whiteImage(white, 1.0f);
    for (const Case& c : cases) {
        Texture* texture = makeMippedTexture(c.w, c.h);
        // Whole: depth writes under LESS, which the skip leaves alone. Limited: without depth
        // writes, and with them under LESSEQUAL (a depth clear to 0 stands in for the quad's).
        enum Depth { WholeLess, NoWrites, WritesLessEqual };
        const auto drawCard = [&](Depth depth, bool showDepth) {
            ScreenImage image(texture, c.halfSize);
            image.x = c.x;
            image.y = c.y;
            image.scaleX = c.scaleX;
            image.scaleY = c.scaleY;
            image.u = c.u;
            image.v = c.v;
            g_device->SetRenderState(D3DRS_ZENABLE, depth == NoWrites ? D3DZB_FALSE : D3DZB_TRUE);
            g_device->SetRenderState(D3DRS_ZWRITEENABLE, depth != NoWrites);
            g_device->SetRenderState(D3DRS_ZFUNC, depth == WholeLess ? D3DCMP_LESS : D3DCMP_LESSEQUAL);
            image.drawQuad(c.src, D3DBLEND_ONE, c.alpha);
            if (!showDepth) return;
            // Shows the depth the card left: white added where it is not 0.
            g_device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
            g_device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
            g_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
            whiteImage.drawQuad(D3DBLEND_ONE, D3DBLEND_ONE, 1.0f);
            g_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        };
        const auto whole = frameOf(background, [&] { drawCard(WholeLess, true); });
        const auto none = frameOf(background, [] {});
        EXPECT_NE(whole, none) << c.w << "x" << c.h << ": the card adds something";
        EXPECT_EQ(whole, frameOf(background, [&] { drawCard(WritesLessEqual, true); })) << c.w << "x" << c.h;
        // Without depth writes the depth stays 1 where the whole card would write 0: colours only.
        EXPECT_EQ(frameOf(background, [&] { drawCard(WholeLess, false); }),
                  frameOf(background, [&] { drawCard(NoWrites, false); }))
            << c.w << "x" << c.h;
    }
    g_device->EndScene();
}

// A picture with a transparent window and a soft edge, drawn opaque, a strip multiplied into
// part of it, then the picture alpha-blended over itself: drawn whole, or only over the strip
// and the partly transparent texels, the frame is the same.
TEST_F(DrawSkipRendered, PictureOverItselfOnlyWhereTheStripOrPartialAlphaIs) {
    Texture* background = makeTexture(800, 600, noise);
    Texture* strip = makeTexture(64, 16, [](unsigned x, unsigned y) { return noise(x, y + 1000); });
    struct Case {
        unsigned w, h;
        float stripScroll, stripY;
    };
    const Case cases[] = {{800, 600, 20.0f, -200.0f}, {1024, 1024, -40.0f, 150.0f}, {512, 256, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        Texture* picture = makeTexture(c.w, c.h, [&](unsigned x, unsigned y) {
            const std::uint32_t colour = noise(x, y) & 0x00FFFFFFu;
            if (y < c.h / 4 && x > c.w / 8 && x < c.w / 2) return colour;  // the window
            if (y < c.h / 4 && x == c.w / 2) return colour | 0x80000000u;  // its soft edge
            return colour | 0xFF000000u;
        });
        const auto drawScene = [&](bool whole) {
            g_device->SetRenderState(D3DRS_ZENABLE, whole ? D3DZB_TRUE : D3DZB_FALSE);
            g_device->SetRenderState(D3DRS_ZWRITEENABLE, whole);
            ScreenImage image(picture, 1.0f);
            ScreenImage speech(strip, 1.0f);
            image.drawQuad(D3DBLEND_ONE, D3DBLEND_ZERO, 1.0f);
            speech.drawStrip(D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, c.stripScroll, c.stripY, 1.0f);
            image.drawQuadOverItself(speech.drawnPixels());
        };
        const auto whole = frameOf(background, [&] { drawScene(true); });
        const auto limited = frameOf(background, [&] { drawScene(false); });
        EXPECT_EQ(whole, limited) << c.w << "x" << c.h;
    }
    g_device->EndScene();
}

class DrawSkipCalls : public RecordingTest {};

// Which draws are limited to bands: only those that add texture colour and nothing else.
TEST_F(DrawSkipCalls, OnlyPurelyAdditiveDrawsAreLimited) {
    // 800 x 600, coloured only in rows 300..309, columns 200..399.
    Texture owned;
    ASSERT_EQ(device->CreateTexture(800, 600, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &owned.texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked{};
    owned.texture->LockRect(0, &locked, nullptr, 0);
    for (unsigned y = 0; y < 600; ++y)
        for (unsigned x = 0; x < 800; ++x)
            static_cast<std::uint32_t*>(locked.pBits)[y * 800 + x] =
                x >= 200 && x < 400 && y >= 300 && y < 310 ? 0xFFFFFFFFu : 0xFF000000u;
    owned.texture->UnlockRect(0);
    Texture* texture = &owned;
    struct Case {
        const char* what;
        D3DBLEND src, dst;
        DWORD zEnable, zWrite, zFunc, fog, arg1;
        float halfSize;
        bool limited, depthCleared;
    };
    constexpr DWORD on = TRUE, off = FALSE, lessEqual = D3DCMP_LESSEQUAL, tex = D3DTA_TEXTURE;
    const Case cases[] = {
        {"added", D3DBLEND_ONE, D3DBLEND_ONE, D3DZB_TRUE, off, lessEqual, off, tex, 1.0f, true, false},
        {"faded and added", D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DZB_FALSE, on, lessEqual, off, tex, 1.0f, true, false},
        {"added, depth 0 over the screen", D3DBLEND_ONE, D3DBLEND_ONE, D3DZB_TRUE, on, lessEqual, off, tex, 1.0f, true,
         true},
        {"opaque", D3DBLEND_ONE, D3DBLEND_ZERO, D3DZB_FALSE, off, lessEqual, off, tex, 1.0f, false, false},
        {"alpha blended", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DZB_FALSE, off, lessEqual, off, tex, 1.0f, false,
         false},
        {"multiplied", D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, D3DZB_FALSE, off, lessEqual, off, tex, 1.0f, false, false},
        {"depth written under LESS", D3DBLEND_ONE, D3DBLEND_ONE, D3DZB_TRUE, on, D3DCMP_LESS, off, tex, 1.0f, false,
         false},
        {"depth written over part of the screen", D3DBLEND_ONE, D3DBLEND_ONE, D3DZB_TRUE, on, lessEqual, off, tex, 0.9f,
         false, false},
        {"fogged", D3DBLEND_ONE, D3DBLEND_ONE, D3DZB_FALSE, off, lessEqual, on, tex, 1.0f, false, false},
        {"not the texture's colour", D3DBLEND_ONE, D3DBLEND_ONE, D3DZB_FALSE, off, lessEqual, off, D3DTA_DIFFUSE, 1.0f,
         false, false},
    };
    for (const Case& c : cases) {
        ScreenImage image(texture, c.halfSize);
        device->SetRenderState(D3DRS_ZENABLE, c.zEnable);
        device->SetRenderState(D3DRS_ZWRITEENABLE, c.zWrite);
        device->SetRenderState(D3DRS_ZFUNC, c.zFunc);
        device->SetRenderState(D3DRS_FOGENABLE, c.fog);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, c.arg1);
        const std::size_t from = device->calls().size();
        image.drawQuad(c.src, c.dst, 1.0f);
        std::vector<std::string> scissors;
        int draws = 0, clears = 0;
        for (std::size_t i = from; i < device->calls().size(); ++i) {
            const auto& call = device->calls()[i];
            if (call.method == "SetScissorRect") scissors.push_back(call.text);
            if (call.method == "DrawPrimitive") ++draws;
            if (call.method == "Clear") ++clears;
        }
        if (c.limited) {
            // Band rows 288..324 of the texture (16 bands of 37 or 38 rows) hold the colour;
            // the texels' bilinear reach and two pixels of slack widen them.
            EXPECT_EQ(scissors, std::vector<std::string>{"SetScissorRect(197, 297, 403, 313)"}) << c.what;
        } else {
            EXPECT_TRUE(scissors.empty()) << c.what;
        }
        EXPECT_EQ(clears, c.depthCleared ? 1 : 0) << c.what;
        EXPECT_EQ(draws, 1) << c.what;
    }
}

}  // namespace
