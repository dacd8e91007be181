// An opaque draw that writes no depth (a backdrop) is held back while the opaque draws after
// it are made ahead of it, marking their pixels; it is then drawn where no mark is. Every
// case runs the same calls twice on the off-screen device, holding back and not, and the
// frames (colour and alpha) must be byte-identical; the count of draws made ahead shows that
// the case took the path it is about.
#include "VisualFixture.h"

#include <cstring>
#include <functional>

#include "platform/gfx/GlDevice.h"

namespace {

constexpr D3DCOLOR kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kGrey = 0x80808080;

class HeldDrawTest : public VisualTest {
protected:
    GlDevice& gl() { return *dynamic_cast<GlDevice*>(d); }

    // A texture of distinct texels, so that a backdrop pixel drawn where it should not be,
    // or not drawn where it should, shows.
    IDirect3DTexture9* pattern(D3DCOLOR salt = 0) {
        std::vector<D3DCOLOR> texels(32 * 32);
        for (std::size_t i = 0; i < texels.size(); ++i)
            texels[i] = (0xFF000000u | D3DCOLOR(i * 2654435761u >> 8)) ^ salt;
        return texture(32, 32, texels);
    }

    // The states every case starts from: depth test and writes on, no blending, untextured.
    void plainStates() {
        d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        d->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
        d->SetRenderState(D3DRS_FOGENABLE, FALSE);
        untextured();
    }
    void untextured() {
        d->SetTexture(0, nullptr);
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }

    // The backdrop: the pattern over the screen (or the part given) at depth z, depth tested,
    // no depth writes, opaque.
    void backdrop(IDirect3DTexture9* t, float z, float x0 = -1, float y0 = -1, float x1 = 1, float y1 = 1) {
        d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        showTexture(t);
        draw(quad(x0, y0, x1, y1, z, 0xFFFFFFFF));
        untextured();
        d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    }
    // An opaque quad writing depth.
    void opaque(float x0, float y0, float x1, float y1, float z, D3DCOLOR colour) {
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        draw(quad(x0, y0, x1, y1, z, colour));
    }

    // The frame the calls make after a clear of `clearFlags`, holding back or not.
    std::vector<std::uint8_t> frame(bool holding, const std::function<void()>& calls,
                                    DWORD clearFlags = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL) {
        gl().setHoldingBack(holding);
        d->Clear(0, nullptr, clearFlags, 0x40102030, 1.0f, 0);
        plainStates();
        calls();
        d->EndScene();
        RgbaImage frame;
        EXPECT_TRUE(readBackBuffer(d, frame, true));
        d->BeginScene();
        return frame.pixels;
    }

    // Holding back gives the frame of the calls made in order, with `ahead` draws made ahead.
    void expectSameAsInOrder(const std::function<void()>& calls, std::uint64_t ahead) {
        const std::uint64_t before = gl().drawsMadeAhead();
        const std::vector<std::uint8_t> held = frame(true, calls);
        EXPECT_EQ(gl().drawsMadeAhead() - before, ahead);
        const std::vector<std::uint8_t> inOrder = frame(false, calls);
        ASSERT_EQ(held.size(), inOrder.size());
        std::size_t differing = 0, first = held.size();
        for (std::size_t i = 0; i < held.size(); ++i)
            if (held[i] != inOrder[i]) {
                ++differing;
                first = std::min(first, i);
            }
        EXPECT_EQ(differing, 0u) << "first at pixel " << first / 4 % kWidth << "," << first / 4 / kWidth;
    }
};

TEST_F(HeldDrawTest, LaterOpaqueDrawsWinWhereverTheyPassTheirDepthTest) {
    IDirect3DTexture9* sky = pattern();
    expectSameAsInOrder(
        [&] {
            // In front of the backdrop's depth, behind it, and exactly at an earlier depth.
            opaque(-1, -1, -0.4f, 1, 0.2f, kRed);  // before the backdrop: hides it on the left
            backdrop(sky, 0.5f);
            opaque(-0.6f, -0.5f, 0.2f, 0.5f, 0.8f, kGreen);  // behind the backdrop's depth: still drawn
            opaque(-0.8f, 0.2f, 0.6f, 0.9f, 0.2f, kBlue);    // equal to the red one's depth
            opaque(0.4f, -1, 1, 0, 0.9f, kGrey);
        },
        3);
    // The green quad shows where nothing nearer was drawn, the blue one beats red at equal depth.
    frame(true, [&] {
        opaque(-1, -1, -0.4f, 1, 0.2f, kRed);
        backdrop(sky, 0.5f);
        opaque(-0.6f, -0.5f, 0.2f, 0.5f, 0.8f, kGreen);
        opaque(-0.8f, 0.2f, 0.6f, 0.9f, 0.2f, kBlue);
    });
    image.pixels.clear();
    expectPixel(70, 70, {0, 255, 0});
    expectPixel(30, 100, {255, 0, 0});
    expectPixel(30, 20, {0, 0, 255});
}

TEST_F(HeldDrawTest, OtherStatesOfTheBackdropAndTheDrawsAhead) {
    IDirect3DTexture9* sky = pattern();
    IDirect3DTexture9* cutOut = texture(2, 2, {0xFFFF8000, 0x00FF8000, 0x00FF8000, 0xFFFF8000});
    struct Case {
        const char* name;
        std::function<void()> calls;
        std::uint64_t ahead;
    };
    const Case cases[] = {
        {"fragments killed by the alpha test leave the backdrop",
         [&] {
             backdrop(sky, 0.5f);
             d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
             d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
             d->SetRenderState(D3DRS_ALPHAREF, 0x80);
             showTexture(cutOut);
             opaque(-0.9f, -0.9f, 0.9f, 0.9f, 0.3f, 0xFFFFFFFF);
             d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
             untextured();
         },
         1},
        {"a blended draw makes the held one first; later ones follow in order",
         [&] {
             backdrop(sky, 0.5f);
             opaque(-0.5f, -0.5f, 0.5f, 0.5f, 0.6f, kRed);
             d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
             d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
             d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
             draw(fullScreen(0.4f, 0x40202020));
             opaque(0, 0, 1, 1, 0.1f, kGreen);
         },
         1},
        {"blending ONE, ZERO counts as opaque",
         [&] {
             backdrop(sky, 0.5f);
             d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
             d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
             d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
             draw(quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.7f, kBlue));
         },
         1},
        {"scissored backdrop, fogged draws ahead, one without depth test, one without depth writes",
         [&] {
             const RECT r{10, 20, 120, 100};
             d->SetScissorRect(&r);
             d->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
             backdrop(sky, 0.5f);
             d->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
             d->SetRenderState(D3DRS_FOGENABLE, TRUE);
             d->SetRenderState(D3DRS_FOGCOLOR, 0xFF00FFFF);
             d->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
             opaque(-1, -1, 0, 0, 0.6f, kRed);
             d->SetRenderState(D3DRS_FOGENABLE, FALSE);
             d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
             opaque(0.5f, -1, 1, 1, 0.9f, kGreen);
             d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
             d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
             opaque(-0.2f, -0.2f, 0.8f, 0.2f, 0.3f, kBlue);  // itself a backdrop: made ahead too
             d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
             opaque(-0.3f, -0.3f, 0.3f, 0.3f, 0.4f, kGrey);
         },
         4},
        {"two backdrops in a row, the second over part of the first",
         [&] {
             backdrop(sky, 0.5f);
             backdrop(pattern(0x00FFFFFF), 0.4f, -0.5f, -1, 0.5f, 1);
             opaque(-1, -0.2f, 1, 0.2f, 0.9f, kRed);
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectSameAsInOrder(c.calls, c.ahead);
    }
}

TEST_F(HeldDrawTest, TheHeldDrawUsesBuffersAndTexturesAsTheyWereWhenItWasMade) {
    expectSameAsInOrder(
        [&] {
            // Its own vertex buffer, locked and changed after the draw; its texture changed
            // too, and released while the draw is held.
            IDirect3DTexture9* sky = nullptr;
            ASSERT_EQ(d->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &sky, nullptr), D3D_OK);
            D3DLOCKED_RECT r;
            sky->LockRect(0, &r, nullptr, 0);
            const D3DCOLOR texels[] = {kRed, kGreen, kBlue, kGrey};
            std::memcpy(r.pBits, texels, sizeof texels);
            sky->UnlockRect(0);
            const auto vertices = fullScreen(0.5f, 0xFFFFFFFF);
            IDirect3DVertexBuffer9* vb = nullptr;
            ASSERT_EQ(d->CreateVertexBuffer(UINT(vertices.size() * sizeof(TestVertex)), 0, kTestFvf,
                                            D3DPOOL_MANAGED, &vb, nullptr),
                      D3D_OK);
            void* data = nullptr;
            vb->Lock(0, 0, &data, 0);
            std::memcpy(data, vertices.data(), vertices.size() * sizeof(TestVertex));
            vb->Unlock();
            d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
            showTexture(sky);
            d->SetFVF(kTestFvf);
            d->SetStreamSource(0, vb, 0, sizeof(TestVertex));
            d->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
            untextured();
            sky->LockRect(0, &r, nullptr, 0);
            std::memset(r.pBits, 0xFF, sizeof texels);
            sky->UnlockRect(0);
            sky->Release();
            vb->Lock(0, 0, &data, 0);
            std::memcpy(data, quad(-1, -1, 0, 0, 0.5f, 0xFFFFFFFF).data(), vertices.size() * sizeof(TestVertex));
            vb->Unlock();
            d->SetStreamSource(0, nullptr, 0, 0);
            vb->Release();
            d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
            opaque(-0.5f, -0.5f, 0.5f, 0.5f, 0.9f, kRed);
            // Without locks: the texture released while held, then draws ahead.
            IDirect3DTexture9* second = nullptr;
            ASSERT_EQ(d->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &second, nullptr), D3D_OK);
            second->LockRect(0, &r, nullptr, 0);
            std::memcpy(r.pBits, texels, sizeof texels);
            second->UnlockRect(0);
            d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
            showTexture(second);
            draw(quad(0, 0, 1, 1, 0.5f, 0xFFFFFFFF));
            untextured();
            second->Release();
            d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
            opaque(0.2f, 0.2f, 0.6f, 0.6f, 0.9f, kGreen);
        },
        1);
}

TEST_F(HeldDrawTest, StencilMarksStayExactAcrossManyHoldsAndFramesThatDoNotClearIt) {
    IDirect3DTexture9* sky = pattern();
    IDirect3DTexture9* other = pattern(0x00A5A5A5);
    // More holds in one frame than the stencil buffer has values: each ended by a blended draw.
    const auto many = [&] {
        for (int i = 0; i < 300; ++i) {
            const float x = -1.0f + float(i % 20) * 0.1f, y = -1.0f + float(i / 20) * 0.13f;
            backdrop(i % 2 ? sky : other, 0.5f, x - 0.3f, y - 0.3f, x + 0.3f, y + 0.3f);
            opaque(x, y, x + 0.08f, y + 0.1f, 0.6f, D3DCOLOR(0xFF000000u | (unsigned(i) * 0x10305u)));
            d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
            d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
            d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
            draw(quad(x, y, x + 0.05f, y + 0.05f, 0.1f, 0xFF080808));
        }
    };
    expectSameAsInOrder(many, 300);
    // A frame that keeps the stencil buffer of the one before.
    const auto next = [&] {
        backdrop(other, 0.5f);
        opaque(-0.5f, -0.5f, 0.5f, 0.5f, 0.6f, kRed);
    };
    const std::uint64_t before = gl().drawsMadeAhead();
    frame(true, many);
    const std::vector<std::uint8_t> held = frame(true, next, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
    EXPECT_EQ(gl().drawsMadeAhead() - before, 301u);
    frame(false, many);
    EXPECT_TRUE(held == frame(false, next, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER));
}

}  // namespace
