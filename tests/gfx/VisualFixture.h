#pragma once

// Small scenes drawn off-screen through the OpenGL device and read back: the fixture gives
// a fresh device per test, quads in clip space and pixel checks with a small tolerance.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gfx/BackBuffer.h"
#include "platform/gfx/DeviceState.h"
#include "platform/gfx/OffscreenDevice.h"

struct TestVertex {
    float x, y, z;
    float nx, ny, nz;
    D3DCOLOR color;
    float u, v;
};
static_assert(sizeof(TestVertex) == 36);
constexpr D3DCOLOR kWhiteVertex = 0xFFFFFFFF;
constexpr DWORD kTestFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct Rgb {
    int r, g, b;
};

inline int channel(float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

class VisualTest : public ::testing::Test {
protected:
    static constexpr UINT kWidth = 160;
    static constexpr UINT kHeight = 120;

    void SetUp() override {
        offscreen = std::make_unique<OffscreenDevice>(kWidth, kHeight);
        d = offscreen->device();
        // A plain unlit, untextured starting point: each test sets what it examines.
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0);
        d->BeginScene();
    }
    void TearDown() override {
        for (IDirect3DTexture9* t : textures) t->Release();
        offscreen.reset();
    }

    // A quad from (x0, y0) to (x1, y1) in clip space at depth z, drawn as a fan running
    // bottom left, top left, top right, bottom right: clockwise on screen, a front face.
    static std::vector<TestVertex> quad(float x0, float y0, float x1, float y1, float z, D3DCOLOR color,
                                        float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1) {
        return {{x0, y0, z, 0, 0, -1, color, u0, v1},
                {x0, y1, z, 0, 0, -1, color, u0, v0},
                {x1, y1, z, 0, 0, -1, color, u1, v0},
                {x1, y0, z, 0, 0, -1, color, u1, v1}};
    }
    static std::vector<TestVertex> fullScreen(float z, D3DCOLOR color) { return quad(-1, -1, 1, 1, z, color); }

    void draw(const std::vector<TestVertex>& vertices, D3DPRIMITIVETYPE type = D3DPT_TRIANGLEFAN) {
        IDirect3DVertexBuffer9* vb = nullptr;
        const UINT bytes = UINT(vertices.size() * sizeof(TestVertex));
        ASSERT_EQ(d->CreateVertexBuffer(bytes, 0, kTestFvf, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
        void* data = nullptr;
        ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
        std::memcpy(data, vertices.data(), bytes);
        vb->Unlock();
        d->SetFVF(kTestFvf);
        d->SetStreamSource(0, vb, 0, sizeof(TestVertex));
        UINT n = UINT(vertices.size());
        UINT primitives = type == D3DPT_TRIANGLELIST ? n / 3 : n - 2;
        EXPECT_EQ(d->DrawPrimitive(type, 0, primitives), D3D_OK);
        d->SetStreamSource(0, nullptr, 0, 0);
        vb->Release();
    }

    // A texture whose level l is filled with colors[l] (A8R8G8B8 words), or, with a single
    // level and texels given, with those texels row by row.
    IDirect3DTexture9* texture(UINT w, UINT h, const std::vector<D3DCOLOR>& texels, UINT levels = 1,
                               D3DFORMAT format = D3DFMT_A8R8G8B8) {
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(d->CreateTexture(w, h, levels, 0, format, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
        for (UINT l = 0; l < t->GetLevelCount(); ++l) {
            D3DSURFACE_DESC desc;
            t->GetLevelDesc(l, &desc);
            D3DLOCKED_RECT r;
            EXPECT_EQ(t->LockRect(l, &r, nullptr, 0), D3D_OK);
            for (UINT y = 0; y < desc.Height; ++y)
                for (UINT x = 0; x < desc.Width; ++x) {
                    D3DCOLOR c = levels == 1 && texels.size() == std::size_t(w) * h ? texels[y * w + x]
                                                                                    : texels[std::min<std::size_t>(l, texels.size() - 1)];
                    std::memcpy(static_cast<std::uint8_t*>(r.pBits) + y * UINT(r.Pitch) + x * 4, &c, 4);
                }
            t->UnlockRect(l);
        }
        textures.push_back(t);
        return t;
    }

    // Stage 0 shows the texture alone (SELECTARG1 of colour and alpha), point sampled.
    void showTexture(IDirect3DTexture9* t) {
        d->SetTexture(0, t);
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    }

    std::array<int, 4> pixel(UINT x, UINT y) {
        if (image.pixels.empty()) {
            d->EndScene();
            EXPECT_TRUE(readBackBuffer(d, image, true));
        }
        const std::uint8_t* p = image.at(x, y);
        return {p[0], p[1], p[2], p[3]};
    }
    // Reads the frame again at the next pixel() call.
    void refresh() {
        image.pixels.clear();
        d->BeginScene();
    }

    void expectPixel(UINT x, UINT y, Rgb want, int tolerance = 3) {
        auto p = pixel(x, y);
        EXPECT_NEAR(p[0], want.r, tolerance) << "red at " << x << "," << y;
        EXPECT_NEAR(p[1], want.g, tolerance) << "green at " << x << "," << y;
        EXPECT_NEAR(p[2], want.b, tolerance) << "blue at " << x << "," << y;
    }
    void expectCentre(Rgb want, int tolerance = 3) { expectPixel(kWidth / 2, kHeight / 2, want, tolerance); }

    std::unique_ptr<OffscreenDevice> offscreen;
    IDirect3DDevice9* d = nullptr;
    RgbaImage image;
    std::vector<IDirect3DTexture9*> textures;
};
