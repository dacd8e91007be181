// Images that fail say why, and all textures together stay within their memory budget.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "../render/KeepGraphicsLoaded.h"
#include "DataDir.h"
#include "assets/TextureLoader.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/OffscreenDevice.h"
#include "platform/gfx/TextureMemory.h"

namespace {

class TextureHardening : public ::testing::Test {
protected:
    DataDir dir;
    std::unique_ptr<OffscreenDevice> offscreen;
    TextureLoader loader;

    void SetUp() override {
        // g_device points at the offscreen device for the test and is reset in TearDown, so no
        // later test sees a device that has been destroyed.
        keepGraphicsLoaded();
        offscreen = std::make_unique<OffscreenDevice>(64, 64);
        g_device = offscreen->device();
    }
    void TearDown() override { g_device = nullptr; }

    // Saves a w×h image of 0x80 bytes as a PNG scratch file and returns the file's bytes, giving a
    // valid image of any size.
    static std::string png(unsigned w, unsigned h) {
        RgbaImage image;
        image.width = w;
        image.height = h;
        image.pixels.assign(std::size_t(w) * h * 4, 0x80);
        std::string error;
        const std::string path = "data/.scratch.png";
        EXPECT_TRUE(savePng(image, path, error)) << error;
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::string error(const std::string& name) { return loadError(loader, name); }
};

TEST_F(TextureHardening, FailedImagesSayWhy) {
    const std::string whole = png(16, 16);
    // Half of a valid PNG gives the truncated-file reason.
    dir.write("cut.png", whole.substr(0, whole.size() / 2));
    dir.write("text.png", "hello, not a picture");
    // One pixel wider than kMaxImageSide; the expected text shows 8193 refused against 8192.
    dir.write("wide.png", png(kMaxImageSide + 1, 1));
    struct Case {
        const char* name;
        const char* reason;
    };
    const Case cases[] = {
        {"cut.png", "failed to load cut.png: file is truncated"},
        {"text.png", "failed to load text.png: neither a PNG nor a JPEG file"},
        {"wide.png", "failed to load wide.png: image of 8193x1 is larger than 8192 pixels a side"},
    };
    for (const Case& c : cases) {
        const std::string text = error(c.name);
        // A starts-with test: the reason must follow the name line, and more text may come after
        // it.
        EXPECT_EQ(text.rfind("Failed to load " + std::string(c.name) + "\n" + c.reason, 0), 0u) << text;
    }
}

TEST_F(TextureHardening, TexturesTogetherStayWithinTheBudget) {
    dir.write("big.png", png(1024, 1024));   // 5.3 MB with its mip chain
    dir.write("small.png", png(256, 256));   // 0.3 MB
    // Everything but 2 MB of the budget is taken (by memory nobody touches).
    const std::size_t taken = kTextureMemoryBudget - textureMemory::bytesInUse() - (2u << 20);
    std::uint8_t* held = textureMemory::allocate(taken);
    EXPECT_EQ(error("big.png"),
              "Failed to load big.png\nfailed to load big.png: its texture (6 MB) would take the 1022 MB of "
              "textures past their budget of 1024 MB");
    EXPECT_EQ(error("small.png"), "(no failure)");
    textureMemory::release(held, taken);
    // Once the held memory is released, the same large texture fits again.
    EXPECT_EQ(error("big.png"), "(no failure)");
}

}  // namespace
