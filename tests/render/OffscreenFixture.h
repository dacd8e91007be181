#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "KeepGraphicsLoaded.h"
#include "platform/gfx/BackBuffer.h"
#include "platform/gfx/OffscreenDevice.h"
#include "render/Texture.h"

// Draws on an 800 x 600 off-screen device published as g_device, and reads the frame back.
class OffscreenTest : public ::testing::Test {
protected:
    std::unique_ptr<OffscreenDevice> offscreen;
    RgbaImage frame;

    void SetUp() override {
        keepGraphicsLoaded();
        offscreen = std::make_unique<OffscreenDevice>(800, 600);
        g_device = offscreen->device();
        g_device->BeginScene();
    }
    void TearDown() override {
        textures_.clear();
        g_device = nullptr;
        offscreen.reset();
    }

    // Ends the scene, reads the frame and keeps a copy as <name>.png in the build tree to look at.
    void finish(const std::string& name) {
        g_device->EndScene();
        ASSERT_TRUE(readBackBuffer(g_device, frame));
        saveBackBufferPng(g_device, std::string(VELMORA_BINARY_DIR) + "/tests/render/" + name + ".png");
    }

    // A texture of w x h texels, colour(x, y) giving 0xAARRGGBB; owned by the test.
    Texture* makeTexture(unsigned w, unsigned h, const std::function<std::uint32_t(unsigned, unsigned)>& colour) {
        auto texture = std::make_unique<Texture>();
        EXPECT_EQ(g_device->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture->texture, nullptr),
                  D3D_OK);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(texture->texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (unsigned y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch);
            for (unsigned x = 0; x < w; ++x) row[x] = colour(x, y);
        }
        texture->texture->UnlockRect(0);
        textures_.push_back(std::move(texture));
        return textures_.back().get();
    }

    // Expects the pixel at (x, y) to be r, g, b within tol per channel.
    void expectPixel(unsigned x, unsigned y, int r, int g, int b, int tol, const std::string& what) const {
        const std::uint8_t* p = frame.at(x, y);
        EXPECT_NEAR(p[0], r, tol) << what << " red at " << x << "," << y;
        EXPECT_NEAR(p[1], g, tol) << what << " green at " << x << "," << y;
        EXPECT_NEAR(p[2], b, tol) << what << " blue at " << x << "," << y;
    }

private:
    std::vector<std::unique_ptr<Texture>> textures_;
};
