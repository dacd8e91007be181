// Images decoded ahead of the texture: the texture made for the very same bytes takes the
// prepared texels (no decoding, no locking) and they equal a plain decode; other bytes, a
// second request and failures take the usual path.
#include <gtest/gtest.h>

#include <png.h>

#include <cstring>
#include <vector>

#include "ImageFiles.h"
#include "platform/gfx/PreparedTextures.h"
#include "platform/gfx/RecordingDevice.h"

namespace {

class Prepared : public ::testing::Test {
protected:
    ~Prepared() override { device->Release(); }

    IDirect3DTexture9* load(const std::vector<std::uint8_t>& file) {
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(D3DXCreateTextureFromFileInMemory(device, file.data(), UINT(file.size()), &t), D3D_OK);
        return t;
    }

    // Every level's texels, one after the other.
    static std::vector<std::uint8_t> texels(IDirect3DTexture9* t) {
        std::vector<std::uint8_t> all;
        for (UINT level = 0; level < t->GetLevelCount(); ++level) {
            D3DSURFACE_DESC desc;
            t->GetLevelDesc(level, &desc);
            D3DLOCKED_RECT r;
            EXPECT_EQ(t->LockRect(level, &r, nullptr, 0), D3D_OK);
            const auto* bits = static_cast<const std::uint8_t*>(r.pBits);
            all.insert(all.end(), bits, bits + std::size_t(desc.Width) * desc.Height * 4);
            t->UnlockRect(level);
        }
        return all;
    }

    static std::vector<std::uint8_t> noise(unsigned width, unsigned height, unsigned channels, std::uint32_t seed) {
        std::vector<std::uint8_t> samples(std::size_t(width) * height * channels);
        for (auto& v : samples) v = std::uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
        return samples;
    }

    RecordingDevice* device = new RecordingDevice;
};

TEST_F(Prepared, TheTextureForTheSameBytesTakesTheTexelsAsAPlainDecodeMakesThem) {
    const auto png = encodePng(300, 200, PNG_COLOR_TYPE_RGBA, noise(300, 200, 4, 1));  // with its chain: 320 KB
    const auto jpg = encodeJpeg(64, 48, 3, noise(64, 48, 3, 2));
    for (const auto* file : {&png, &jpg}) {
        preparedTextures::prepare(file->data(), file->size());
        device->clearLog();
        IDirect3DTexture9* fromPrepared = load(*file);
        ASSERT_NE(fromPrepared, nullptr);
        EXPECT_TRUE(device->callsOf("tex" + std::to_string(file == &png ? 1 : 3) + ".LockRect").empty());
        // Handed out once: the same bytes again are decoded as usual.
        IDirect3DTexture9* decoded = load(*file);
        ASSERT_NE(decoded, nullptr);
        EXPECT_FALSE(device->callsOf("tex" + std::to_string(file == &png ? 2 : 4) + ".LockRect").empty());
        const auto creates = device->callsOf("CreateTexture");
        ASSERT_EQ(creates.size(), 2u);
        EXPECT_EQ(creates[0].args, creates[1].args);  // size, full chain, format, pool
        EXPECT_EQ(texels(fromPrepared), texels(decoded));
        fromPrepared->Release();
        decoded->Release();
    }
    EXPECT_EQ(device->liveObjects(), 0u);
}

TEST_F(Prepared, OtherBytesFailuresAndRefusedFilesTakeTheUsualPath) {
    const auto a = encodePng(40, 30, PNG_COLOR_TYPE_RGB, noise(40, 30, 3, 5));
    auto b = encodePng(40, 30, PNG_COLOR_TYPE_RGB, noise(40, 30, 3, 6));
    preparedTextures::prepare(a.data(), a.size());
    // Different bytes: b's own texels, not a's.
    IDirect3DTexture9* tb = load(b);
    ASSERT_NE(tb, nullptr);
    IDirect3DTexture9* ta = load(a);
    ASSERT_NE(ta, nullptr);
    EXPECT_NE(texels(ta), texels(tb));
    ta->Release();
    tb->Release();

    // A device that fails to make the texture: its result, nothing left behind.
    const auto c = encodePng(40, 30, PNG_COLOR_TYPE_RGB, noise(40, 30, 3, 7));
    preparedTextures::prepare(c.data(), c.size());
    device->faults.createTexture = true;
    IDirect3DTexture9* t = nullptr;
    EXPECT_TRUE(FAILED(D3DXCreateTextureFromFileInMemory(device, c.data(), UINT(c.size()), &t)));
    EXPECT_EQ(t, nullptr);
    device->faults.createTexture = false;

    // A damaged file prepares nothing and is still refused.
    b[b.size() / 2] ^= 0xFF;
    preparedTextures::prepare(b.data(), b.size());
    EXPECT_EQ(D3DXCreateTextureFromFileInMemory(device, b.data(), UINT(b.size()), &t), D3DXERR_INVALIDDATA);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(device->liveObjects(), 0u);
}

}  // namespace
