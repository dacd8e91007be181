/*
 * Tests that textures loaded directly by a TextureLoader and through a MaterialLoader's XML share
 * one device texture per file, that reference counts and per-loader hand-out counts track every
 * use, and that missing or undecodable files fail with nested messages. SetUp creates a 64x64
 * offscreen device and publishes it through g_device before any load. It then writes two PNGs into
 * data/, and TearDown clears g_device again.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../render/KeepGraphicsLoaded.h"
#include "DataDir.h"
#include "assets/MaterialLoader.h"
#include "assets/TextureLoader.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/OffscreenDevice.h"

namespace {

class TextureLoaderTest : public ::testing::Test {
protected:
    DataDir dir;
    std::unique_ptr<OffscreenDevice> offscreen;

    void SetUp() override {
        keepGraphicsLoaded();
        // The device must exist and be published before any loader creates a texture, so these
        // steps stay ahead of the PNG writes and of every test body.
        offscreen = std::make_unique<OffscreenDevice>(64, 64);
        g_device = offscreen->device();
        // The two sizes differ (20x10 against 4x8), so a texture's level-0 width alone tells which
        // file it came from.
        writePng("photo.png", 20, 10);
        writePng("other.png", 4, 8);
    }
    void TearDown() override { g_device = nullptr; }

    void writePng(const std::string& name, unsigned w, unsigned h) {
        RgbaImage image;
        image.width = w;
        image.height = h;
        // Four bytes per RGBA pixel, all set to 0x80; for 20x10 that is 800 bytes.
        image.pixels.assign(std::size_t(w) * h * 4, 0x80);
        std::string error;
        // ASSERT_TRUE here only returns from this helper, but the recorded failure still fails the
        // test.
        ASSERT_TRUE(savePng(image, "data/" + name, error)) << error;
    }
};

TEST_F(TextureLoaderTest, OneDeviceTextureForTheShellAndAMaterial) {
    TextureLoader shell;
    MaterialLoader materials;
    // The material names photo.png twice, once as texture and once as envmap.
    dir.write("m.xml", "<m><texture file=\"photo.png\"/><envmap file=\"photo.png\"/></m>");
    Texture* direct = shell.get("photo.png");
    ASSERT_NE(direct->texture, nullptr);
    D3DSURFACE_DESC desc{};
    direct->texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 20u);
    EXPECT_EQ(desc.Height, 10u);

    const Material* m = materials.get("m.xml");
    EXPECT_EQ(m->texture, direct);
    EXPECT_EQ(m->envmap, direct);
    // Three references to one texture: one from the shell's get and two from the material's
    // elements.
    EXPECT_EQ(ResourceCache<Texture>::refCounts[direct], 3);
    // The material's own loader counts only its two hand-outs, not the shell's.
    EXPECT_EQ(materials.textures.handedOut[direct], 2);
}

TEST_F(TextureLoaderTest, SecondTextureElementWinsAndBothStayCounted) {
    MaterialLoader materials;
    dir.write("two.xml", "<m><texture file=\"photo.png\"/><texture file=\"other.png\"/></m>");
    const Material* m = materials.get("two.xml");
    D3DSURFACE_DESC desc{};
    m->texture->texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 4u);
    // Both files stay handed out although only the second texture element is kept, so the first is
    // not released.
    EXPECT_EQ(materials.textures.handedOut.size(), 2u);
}

TEST_F(TextureLoaderTest, MissingAndUndecodableFilesFailWithTheirTexts) {
    TextureLoader loader;
    EXPECT_EQ(loadError(loader, "Missing.PNG"), "Failed to load Missing.PNG\nfile not found: Missing.PNG");
    dir.write("fake.png", "this is not an image");
    dir.write("empty.jpg", "");
    EXPECT_EQ(loadError(loader, "fake.png"),
              "Failed to load fake.png\nfailed to load fake.png: neither a PNG nor a JPEG file");
    EXPECT_EQ(loadError(loader, "empty.jpg"), "Failed to load empty.jpg\nfailed to load empty.jpg: empty file");
    // Failed loads hand out nothing and leave no reference count behind.
    EXPECT_TRUE(loader.handedOut.empty());
    EXPECT_TRUE(ResourceCache<Texture>::refCounts.empty());

    // A texture failure inside a material names both files.
    MaterialLoader materials;
    dir.write("m.xml", "<m><envmap file=\"fake.png\"/></m>");
    EXPECT_EQ(loadError(materials, "m.xml"),
              "Failed to load m.xml\nFailed to load fake.png\nfailed to load fake.png: neither a PNG nor a JPEG file");
}

}  // namespace
