// Texture memory: every level starts zeroed (X8R8G8B8 texels opaque black), levels do not
// overlap, and memory given back and handed out again starts zeroed too, for textures small
// enough for the C heap and large enough for the shared regions alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gfx/RecordingDevice.h"

namespace {

class Storage : public ::testing::Test {
protected:
    ~Storage() override { device->Release(); }

    IDirect3DTexture9* create(UINT size, D3DFORMAT format) {
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(device->CreateTexture(size, size, 0, 0, format, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
        return t;
    }

    // Every byte of every level, as the texel pattern expected there.
    static void expectFilled(IDirect3DTexture9* t, std::uint32_t texel) {
        for (UINT level = 0; level < t->GetLevelCount(); ++level) {
            D3DSURFACE_DESC desc;
            t->GetLevelDesc(level, &desc);
            D3DLOCKED_RECT r;
            ASSERT_EQ(t->LockRect(level, &r, nullptr, 0), D3D_OK);
            const auto* bits = static_cast<const std::uint8_t*>(r.pBits);
            std::size_t wrong = 0;
            for (std::size_t i = 0; i < std::size_t(desc.Width) * desc.Height; ++i) {
                std::uint32_t v;
                std::memcpy(&v, bits + 4 * i, 4);
                wrong += v != texel;
            }
            EXPECT_EQ(wrong, 0u) << "level " << level;
            t->UnlockRect(level);
        }
    }

    static void fill(IDirect3DTexture9* t, std::uint8_t value) {
        for (UINT level = 0; level < t->GetLevelCount(); ++level) {
            D3DSURFACE_DESC desc;
            t->GetLevelDesc(level, &desc);
            D3DLOCKED_RECT r;
            ASSERT_EQ(t->LockRect(level, &r, nullptr, 0), D3D_OK);
            std::memset(r.pBits, value + level, std::size_t(desc.Width) * desc.Height * 4);
            t->UnlockRect(level);
        }
    }

    RecordingDevice* device = new RecordingDevice;
};

TEST_F(Storage, LevelsStartZeroedApartAndZeroedAgainAfterReuse) {
    const std::uint32_t opaqueBlack = 0xFF000000u, clear = 0;  // B, G, R, A bytes read as one word
    for (const UINT size : {16u, 1024u}) {  // 1024: 5.3 MB with its chain
        SCOPED_TRACE(size);
        for (int round = 0; round < 2; ++round) {
            IDirect3DTexture9* a = create(size, D3DFMT_A8R8G8B8);
            IDirect3DTexture9* x = create(size, D3DFMT_X8R8G8B8);
            ASSERT_NE(a, nullptr);
            ASSERT_NE(x, nullptr);
            expectFilled(a, clear);
            expectFilled(x, opaqueBlack);
            // Writing each level whole disturbs no other level and no other texture.
            fill(a, 0x40);
            expectFilled(x, opaqueBlack);
            for (UINT level = 0; level < a->GetLevelCount(); ++level) {
                D3DLOCKED_RECT r;
                a->LockRect(level, &r, nullptr, 0);
                EXPECT_EQ(static_cast<const std::uint8_t*>(r.pBits)[0], 0x40 + level);
                a->UnlockRect(level);
            }
            fill(x, 0x80);
            a->Release();
            x->Release();
        }
    }
    EXPECT_EQ(device->liveObjects(), 0u);
}

// Many large textures alive at once, more than one region holds, then all released.
TEST_F(Storage, ManyLargeTexturesKeepTheirOwnTexels) {
    std::vector<IDirect3DTexture9*> textures;
    for (int i = 0; i < 20; ++i) {  // 20 x 2.7 MB
        IDirect3DTexture9* t = nullptr;
        ASSERT_EQ(device->CreateTexture(1024, 512, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
        fill(t, std::uint8_t(i));
        textures.push_back(t);
    }
    for (std::size_t i = 0; i < textures.size(); ++i) {
        D3DLOCKED_RECT r;
        textures[i]->LockRect(0, &r, nullptr, 0);
        const auto* bits = static_cast<const std::uint8_t*>(r.pBits);
        EXPECT_TRUE(std::all_of(bits, bits + 1024 * 512 * 4, [&](std::uint8_t v) { return v == i; })) << i;
        textures[i]->UnlockRect(0);
    }
    // Released out of order: the regions go back once their last texture is gone.
    for (std::size_t i = 0; i < textures.size(); i += 2) textures[i]->Release();
    for (std::size_t i = 1; i < textures.size(); i += 2) textures[i]->Release();
    EXPECT_EQ(device->liveObjects(), 0u);
    IDirect3DTexture9* again = create(1024, D3DFMT_A8R8G8B8);
    expectFilled(again, 0);
    again->Release();
}

}  // namespace
