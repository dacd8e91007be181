/*
 * Checks that constructing a LoadingScreen loads data/load.png and shows it for a single frame on
 * a RecordingDevice installed as g_device. SetUp writes an 8x4 opaque white picture for it to
 * find. The tests then read the recorded calls for sampler setup, draw order and presents, and
 * check the text thrown when Present reports a lost device or the picture is missing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../assets/DataDir.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/RecordingDevice.h"
#include "shell/LoadingScreen.h"

namespace {

class LoadingScreenTest : public ::testing::Test {
protected:
    DataDir dir;
    RecordingDevice device;
    TextureLoader textures;

    void SetUp() override {
        // This must be set before any LoadingScreen is built. TearDown clears it so that no later
        // test reaches this fixture's device.
        g_device = &device;
        RgbaImage picture;
        picture.width = 8;
        picture.height = 4;
        picture.pixels.assign(8 * 4 * 4, 0xFF);
        std::string error;
        ASSERT_TRUE(savePng(picture, "data/load.png", error)) << error;
    }
    void TearDown() override { g_device = nullptr; }
};

TEST_F(LoadingScreenTest, FiltersEveryStageThenDrawsAndPresentsThePictureOnce) {
    LoadingScreen screen(textures);
    EXPECT_EQ(screen.image.width, 8);
    EXPECT_EQ(screen.image.height, 4);
    EXPECT_EQ(screen.image.halfSize, 1.0f);

    const auto samplers = device.callsOf("SetSamplerState");
    ASSERT_GE(samplers.size(), 24u);
    // The first 24 sampler calls go stage by stage, three per stage. For example, stage 2's mip
    // filter is call 2 * 3 + 2 = 8.
    for (std::uint32_t stage = 0; stage < 8; ++stage) {
        for (std::uint32_t i = 0; i < 3; ++i) {
            const D3DSAMPLERSTATETYPE type[] = {D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER, D3DSAMP_MIPFILTER};
            EXPECT_EQ(samplers[stage * 3 + i].args, (std::vector<std::uint32_t>{stage, type[i], D3DTEXF_LINEAR}))
                << stage;
        }
    }
    // No clear: the picture is drawn over whatever the back buffer holds.
    std::vector<std::string> order;
    // Clear is collected only so that any clear at all breaks the expected order.
    for (const auto& call : device.calls())
        if (call.method == "BeginScene" || call.method == "DrawPrimitive" || call.method == "EndScene" ||
            call.method == "Present" || call.method == "Clear" || call.method == "CreateTexture")
            order.push_back(call.method);
    EXPECT_EQ(order, (std::vector<std::string>{"CreateTexture", "BeginScene", "DrawPrimitive", "EndScene", "Present"}));
    // A fan of two triangles starting at vertex 0, which is one quad.
    EXPECT_EQ(device.draws().front().call.args, (std::vector<std::uint32_t>{D3DPT_TRIANGLEFAN, 0, 2}));
    EXPECT_EQ(device.presents(), 1);
}

TEST_F(LoadingScreenTest, FailuresEndStartUpWithTheirTexts) {
    struct Case {
        const char* what;
        bool lostDevice;
        bool removePicture;
        const char* text;
    };
    const Case cases[] = {
        {"lost device", true, false, "Lost device."},
        {"missing picture", false, true, "Failed to load load.png\nfile not found: load.png"},
    };
    for (const Case& c : cases) {
        device.faults.presentDeviceLost = c.lostDevice;
        // The cases run in order, so the picture is removed only after the lost-device case has
        // used it.
        if (c.removePicture) std::filesystem::remove("data/load.png");
        TextureLoader loader;
        try {
            LoadingScreen screen(loader);
            ADD_FAILURE() << c.what << ": no failure";
        } catch (const std::string& e) {
            EXPECT_EQ(e, c.text) << c.what;
        }
    }
}

}  // namespace
