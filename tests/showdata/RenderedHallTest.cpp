// The quorix hall drawn by the show's own renderer, from the archive, with the show camera
// posed by the choreography: the centrepiece stands lit in the middle of the frame. The frames
// are kept as build/showgen/hall-ROW.png for a look.
#include <gtest/gtest.h>

#include <filesystem>

#include "ShowFiles.h"
#include "assets/SceneLoader.h"
#include "platform/gfx/BackBuffer.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/OffscreenDevice.h"
#include "render/CameraTracks.h"
#include "render/Material.h"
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

}  // namespace

TEST(RenderedHall, CentrepieceStandsLitInTheMiddleOfTheShowCamerasFrame) {
    const fs::path previous = fs::current_path();
    fs::current_path(showDir);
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
