#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "ShowCapture.h"
#include "platform/gfx/BackBuffer.h"
#include "platform/gfx/OffscreenDevice.h"
#include "support/TempFolder.h"

// Rendering at a size: the device keeps the show's 800 x 600 space and rasterises it at the
// size asked for, 4:3 centred with black bars.
namespace {

namespace fs = std::filesystem;

struct Rgb {
    int r, g, b;
};
Rgb at(const RgbaImage& image, unsigned x, unsigned y) {
    const std::uint8_t* p = &image.pixels[(std::size_t(y) * image.width + x) * 4];
    return {p[0], p[1], p[2]};
}

TEST(RenderSize, ClearsLandInTheCentredPictureAndTheBarsStayBlack) {
    // 1000 x 600: the 800 x 600 space fills the middle, bars of 100 pixels either side.
    OffscreenDevice offscreen(800, 600, false, 1000, 600);
    IDirect3DDevice9* device = offscreen.device();
    device->BeginScene();
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);            // blue everywhere
    const D3DRECT topLeft{0, 0, 400, 300};
    device->Clear(1, &topLeft, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);           // a red quarter
    device->EndScene();
    RgbaImage frame;
    ASSERT_TRUE(readBackBuffer(device, frame));
    ASSERT_EQ(frame.width, 1000u);
    ASSERT_EQ(frame.height, 600u);
    struct Probe {
        unsigned x, y;
        Rgb expected;
    };
    const Probe probes[] = {
        {0, 300, {0, 0, 0}},   {99, 10, {0, 0, 0}},    {900, 300, {0, 0, 0}}, {999, 599, {0, 0, 0}},
        {100, 0, {255, 0, 0}}, {499, 299, {255, 0, 0}}, {500, 299, {0, 0, 255}}, {499, 300, {0, 0, 255}},
        {899, 599, {0, 0, 255}},
    };
    for (const Probe& p : probes) {
        const Rgb c = at(frame, p.x, p.y);
        EXPECT_TRUE(c.r == p.expected.r && c.g == p.expected.g && c.b == p.expected.b)
            << "at " << p.x << "," << p.y << ": " << c.r << " " << c.g << " " << c.b;
    }
}

class ShowAtASize : public ::testing::Test {
protected:
    void SetUp() override {
        old = fs::current_path();
        const fs::path show = fs::path(VELMORA_BINARY_DIR) / "show";
        if (!fs::exists(show / "rizoda.ra")) GTEST_SKIP() << "the default show has not been generated";
        fs::current_path(show);
        // A window folder of its own: no tracker or show of the same user meets this one.
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    }
    void TearDown() override { fs::current_path(old); }

    // The frame, also kept as build/tests/player/show-WxH.png to look at.
    static RgbaImage frameAt(unsigned width, unsigned height, double row) {
        ShowCapture capture(width, height);
        RgbaImage frame = capture.frameAt(row);
        std::string error;
        savePng(frame,
                std::string(VELMORA_BINARY_DIR) + "/tests/player/show-" + std::to_string(width) + "x" +
                    std::to_string(height) + ".png",
                error);
        return frame;
    }

    fs::path old;
    velmora_test::TempFolder runtime{"size"};
};

TEST_F(ShowAtASize, TwiceTheSizeIsTheSamePictureInFinerDetail) {
    const double row = 1200;  // the hall with the swarm and flashes
    const RgbaImage small = frameAt(800, 600, row);
    const RgbaImage large = frameAt(1600, 1200, row);
    ASSERT_EQ(large.width, 1600u);
    ASSERT_EQ(large.height, 1200u);
    // Each 2 x 2 block of the large frame against the small frame's pixel. Edges of thin
    // shapes differ by a pixel's worth; the picture as a whole must not.
    double total = 0.0;
    int far = 0;
    for (unsigned y = 0; y < 600; ++y) {
        for (unsigned x = 0; x < 800; ++x) {
            const Rgb s = at(small, x, y);
            const Rgb a = at(large, 2 * x, 2 * y), b = at(large, 2 * x + 1, 2 * y), c = at(large, 2 * x, 2 * y + 1),
                      d = at(large, 2 * x + 1, 2 * y + 1);
            const double dr = std::abs((a.r + b.r + c.r + d.r) / 4.0 - s.r);
            const double dg = std::abs((a.g + b.g + c.g + d.g) / 4.0 - s.g);
            const double db = std::abs((a.b + b.b + c.b + d.b) / 4.0 - s.b);
            total += dr + dg + db;
            if (dr + dg + db > 3 * 64) ++far;
        }
    }
    const double mean = total / (800.0 * 600.0 * 3.0);
    EXPECT_LT(mean, 4.0);
    EXPECT_LT(far, 800 * 600 / 50) << "pixels far off";
    // Finer detail: the large frame is not the small one magnified.
    int detail = 0;
    for (unsigned y = 0; y < 600; ++y)
        for (unsigned x = 0; x < 800; ++x) {
            const Rgb a = at(large, 2 * x, 2 * y), d = at(large, 2 * x + 1, 2 * y + 1);
            detail += a.r != d.r || a.g != d.g || a.b != d.b;
        }
    EXPECT_GT(detail, 800 * 600 / 20);
}

TEST_F(ShowAtASize, AWidePictureHasBlackBarsBesideThe4To3Picture) {
    const RgbaImage wide = frameAt(1280, 720, 1200);  // 960 x 720 in the middle, bars of 160
    ASSERT_EQ(wide.width, 1280u);
    long barLight = 0, pictureLit = 0;
    for (unsigned y = 0; y < 720; ++y) {
        for (unsigned x = 0; x < 160; ++x) {
            const Rgb l = at(wide, x, y), r = at(wide, 1279 - x, y);
            barLight += l.r + l.g + l.b + r.r + r.g + r.b;
        }
        for (unsigned x = 160; x < 1120; ++x) {
            const Rgb c = at(wide, x, y);
            pictureLit += c.r + c.g + c.b > 0;
        }
    }
    EXPECT_EQ(barLight, 0);
    EXPECT_GT(pictureLit, 960L * 720 * 9 / 10);
}

}  // namespace
