// The generated show drawn by the show's own renderer, everything read from the archive: the
// quorix hall from the show camera posed by the choreography, and a speech scene. The frames
// are kept in build/showgen/ (hall-ROW.png, speech-D.png) for a look.
#include <gtest/gtest.h>

#include <filesystem>

#include <SDL.h>

#include "ShowFiles.h"
#include "assets/SceneLoader.h"
#include "assets/TextureLoader.h"
#include "platform/gfx/BackBuffer.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/OffscreenDevice.h"
#include "shell/CameraTracks.h"
#include "render/Material.h"
#include "render/ScreenImage.h"
#include "sync/SyncTracks.h"

using namespace showfiles;
namespace fs = std::filesystem;

namespace {

double meanLuminance(const RgbaImage& img, unsigned x0, unsigned y0, unsigned w, unsigned h) {
    double sum = 0;
    for (unsigned y = y0; y < y0 + h; ++y)
        for (unsigned x = x0; x < x0 + w; ++x) {
            const std::uint8_t* p = img.at(x, y);
            sum += (p[0] * 3 + p[1] * 6 + p[2]) / 10.0;
        }
    return sum / (w * h);
}

// SDL video and the GL library stay loaded for the rest of the process, as the show's own
// windows keep them: unloading the GL driver with the device would leave its process-lifetime
// allocations behind as leaks of an unknown module.
void keepGlLoaded() {
    static const bool loaded = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 && SDL_GL_LoadLibrary(nullptr) == 0;
    ASSERT_TRUE(loaded) << SDL_GetError();
}

}  // namespace

TEST(RenderedHall, CentrepieceStandsLitInTheMiddleOfTheShowCamerasFrame) {
    const fs::path previous = fs::current_path();
    fs::current_path(showDir);
    keepGlLoaded();
    OffscreenDevice offscreen(800, 600);
    g_device = offscreen.device();
    {
        SceneLoader loader;
        Scene* scene = loader.get("quorix.scene");  // from the archive, as the show loads it
        ASSERT_FALSE(scene->objects.empty());
        SceneNode target;
        Camera camera;
        camera.target = &target;
        Light light;
        scene->cameras.push_back(&camera);
        scene->lights.push_back(&light);
        scene->objects[0]->transform.position = {0, 0, 40};
        SyncTracks tracks;
        ASSERT_TRUE(tracks.loadPath("data/" + syncName));
        tracks.bake();
        Material shell;
        shell.cullMode = 1;
        shell.srcBlend = 2;
        shell.dstBlend = 2;
        // Rows of the build, the first drop's second shot and the credits: each looks at the
        // centrepiece.
        for (int row : {16 * 48, 29 * 48, 90 * 48}) {
            tracks.setRow(static_cast<float>(row));
            applyCameraTracks(tracks, camera, target);
            g_device->BeginScene();
            shell.apply(true, true);
            scene->draw(0, true);
            g_device->EndScene();
            RgbaImage frame;
            ASSERT_TRUE(readBackBuffer(g_device, frame));
            std::string error;
            savePng(frame, genDir + "/hall-" + std::to_string(row) + ".png", error);
            const double middle = meanLuminance(frame, 370, 270, 60, 60);
            EXPECT_GT(middle, 60.0) << "row " << row << ": the centrepiece should be lit";
            EXPECT_GT(middle, meanLuminance(frame, 0, 0, 800, 60) + 20.0) << "row " << row << ": it should stand out from the sky";
        }
        shell.release();
    }
    g_device = nullptr;
    fs::current_path(previous);
}

TEST(RenderedSpeech, TheSonsWordsShowInsideTheBubbleAndNowhereElse) {
    const fs::path previous = fs::current_path();
    fs::current_path(showDir);
    keepGlLoaded();
    OffscreenDevice offscreen(800, 600);
    g_device = offscreen.device();
    {
        TextureLoader textures;
        ScreenImage picture(textures.get("son_speaks.png"), 1.0f), strip(textures.get("son_speech.png"), 1.0f);
        // The second speech scene: picture, strip multiplied in, picture blended on top.
        auto render = [&](float d, bool withStrip) {
            g_device->BeginScene();
            picture.drawQuad(D3DBLEND_ONE, D3DBLEND_ZERO, 1.0f);
            if (withStrip) strip.drawStrip(D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, d * 6 - 600, 250, 1.0f);
            picture.drawQuad(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 1.0f);
            g_device->EndScene();
            RgbaImage frame;
            EXPECT_TRUE(readBackBuffer(g_device, frame));
            std::string error;
            if (withStrip) savePng(frame, genDir + "/speech-" + std::to_string(static_cast<int>(d)) + ".png", error);
            return frame;
        };
        auto darkInBand = [](const RgbaImage& f) {
            int dark = 0;
            for (unsigned y = 385; y < 465; ++y)
                for (unsigned x = 60; x < 740; ++x) dark += meanLuminance(f, x, y, 1, 1) < 90.0;
            return dark;
        };
        const RgbaImage bare = render(0, false);
        const RgbaImage before = render(0, true);     // the words have not scrolled in yet
        const RgbaImage reading = render(113, true);  // mid-sentence
        EXPECT_EQ(darkInBand(before), darkInBand(bare)) << "white strip texels must leave the picture unchanged";
        EXPECT_GT(darkInBand(reading), darkInBand(bare) + 2000) << "the words should darken the bubble";
        // Outside the bubble the picture covers the strip again.
        for (unsigned y : {40u, 200u, 330u, 520u})
            for (unsigned x = 0; x < 800; x += 9) {
                const std::uint8_t* a = reading.at(x, y);
                const std::uint8_t* b = bare.at(x, y);
                ASSERT_TRUE(a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) << x << "," << y;
            }
    }
    g_device = nullptr;
    fs::current_path(previous);
}
