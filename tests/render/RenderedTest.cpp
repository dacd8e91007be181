/*
 * Renders on the off-screen device and checks pixels of the frame read back: ScreenImage quads and
 * strips in place and in each blend mode, a square mesh lit by a point light, and a camera placed
 * by applyCameraPose. Each test draws inside the scene SetUp began, and finish ends that scene and
 * reads the frame, so a test with several cases calls BeginScene again after each finish. Expected
 * colours are worked by hand from the clear colour, the texel and the blend.
 */
#include <gtest/gtest.h>

#include <climits>
#include <map>

#include "OffscreenFixture.h"
#include "render/CameraPose.h"
#include "render/Material.h"
#include "render/Scene.h"
#include "render/ScreenImage.h"
#include "render/VertexBuffer.h"
#include "vocab/ShowTiming.h"

namespace {

// Opaque colours as 0xAARRGGBB, the form makeTexture and the mesh vertices take.
constexpr std::uint32_t red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF, white = 0xFFFFFFFF;

// A square of side 2 * half in the z = 0 plane facing -z, one colour, drawn with `material`.
VertexBuffer squareMesh(float half, std::uint32_t colour, Material* material) {
    VertexBuffer mesh;
    // Corners go round the square in order; indices 0, 1, 2 and 0, 2, 3 split it into two
    // triangles sharing the diagonal from corner 0 to corner 2. The tests that draw it turn
    // culling off, so the winding does not decide whether it shows.
    const float corners[4][2] = {{-half, -half}, {-half, half}, {half, half}, {half, -half}};
    for (const auto& c : corners) {
        Vertex v;
        v.position = {c[0], c[1], 0.0f};
        v.normal = {0.0f, 0.0f, -1.0f};
        v.colour = colour;
        mesh.vertices.push_back(v);
    }
    IndexBuffer subset(material);
    subset.indices = {0, 1, 2, 0, 2, 3};
    mesh.subsets.push_back(subset);
    return mesh;
}

using ScreenImageRendered = OffscreenTest;

TEST_F(ScreenImageRendered, FullScreenQuadCoversTheScreenTopAtTheTop) {
    // Texel rows run top to bottom: red top left, green top right, blue bottom left, white bottom
    // right, so each colour must land in the matching quarter of the 800 x 600 frame.
    Texture* quadrants = makeTexture(2, 2, [](unsigned x, unsigned y) { return y == 0 ? (x == 0 ? red : green) : (x == 0 ? blue : white); });
    g_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    ScreenImage image(quadrants, 1.0f);
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 2);
    image.drawQuad(D3DBLEND_ONE, D3DBLEND_ZERO, 1.0f);
    finish("screen_image_quad");

    struct Spot {
        unsigned x, y;
        int r, g, b;
    };
    // The first four are the centres of the 400 x 300 quarters; the four corner pixels check the
    // quad reaches every edge of the frame.
    const Spot spots[] = {{200, 150, 255, 0, 0}, {600, 150, 0, 255, 0}, {200, 450, 0, 0, 255}, {600, 450, 255, 255, 255},
                          {0, 0, 255, 0, 0},     {799, 0, 0, 255, 0},   {0, 599, 0, 0, 255},   {799, 599, 255, 255, 255}};
    for (const Spot& s : spots) expectPixel(s.x, s.y, s.r, s.g, s.b, 2, "quadrant");
}

TEST_F(ScreenImageRendered, StripShowsThreePixelsPerTexelBelowTheCentre) {
    Texture* strip = makeTexture(200, 50, [](unsigned, unsigned) { return white; });
    g_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    ScreenImage image(strip, 1.0f);
    image.drawStrip(D3DBLEND_ONE, D3DBLEND_ZERO, 0.0f, 250.0f, 1.0f);
    finish("screen_image_strip");

    // Bounding box of pixels whose red exceeds 128; it starts inverted, so a frame with no such
    // pixel keeps left above right.
    unsigned left = 800, right = 0, top = 600, bottom = 0;
    for (unsigned y = 0; y < 600; ++y)
        for (unsigned x = 0; x < 800; ++x)
            if (frame.at(x, y)[0] > 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // 200 texels at three pixels each give 600 columns, and 50 give 150 rows.
    EXPECT_NEAR(right - left + 1, 600, 1);
    EXPECT_NEAR(bottom - top + 1, 150, 1);
    // Adding one to the inclusive ends gives the middle of the span: columns 100 to 699 give 400.
    // A stripY of 250 puts the centre at 425, 125 below the screen's.
    EXPECT_NEAR((left + right + 1) / 2.0, 400, 1);
    EXPECT_NEAR((top + bottom + 1) / 2.0, 300 + 125, 1);
}

TEST_F(ScreenImageRendered, BlendModesCombineWithTheFrame) {
    struct Case {
        const char* what;
        std::uint32_t clear;
        std::uint32_t texel;
        D3DBLEND src, dst;
        bool strip;
        float alpha;
        int r, g, b;
    };
    // Additive: 0x40 plus 0x20, 0x80, 0x10 gives 0x60, 0xC0, 0x50. Multiply: frame 0x80, 0x80,
    // 0xFF times texel 1, about 0.5, 0 gives 0x80, 0x40, 0. Alpha fade: white at half alpha over
    // black gives 127. Opaque uses ONE and ZERO, so alpha 0 still shows full green.
    const Case cases[] = {
        {"additive", 0xFF404040, 0xFF208010, D3DBLEND_ONE, D3DBLEND_ONE, false, 1.0f, 0x60, 0xC0, 0x50},
        {"multiply", 0xFF8080FF, 0xFFFF8000, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, true, 1.0f, 0x80, 0x40, 0x00},
        {"alpha fade", 0xFF000000, 0xFFFFFFFF, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, false, 0.5f, 127, 127, 127},
        {"opaque ignores alpha", 0xFF000000, 0xFF00FF00, D3DBLEND_ONE, D3DBLEND_ZERO, false, 0.0f, 0, 255, 0},
    };
    for (const Case& c : cases) {
        Texture* texture = makeTexture(200, 50, [&](unsigned, unsigned) { return c.texel; });
        g_device->Clear(0, nullptr, D3DCLEAR_TARGET, c.clear, 1.0f, 0);
        ScreenImage image(texture, 1.0f);
        if (c.strip)
            image.drawStrip(c.src, c.dst, 0.0f, 0.0f, c.alpha);
        else
            image.drawQuad(c.src, c.dst, c.alpha);
        // Every case writes one of the same two names, so each saved image keeps the last case of
        // its kind; the scene begun next serves the following case.
        finish(std::string("screen_image_blend_") + (c.strip ? "strip" : "quad"));
        expectPixel(400, 300, c.r, c.g, c.b, 3, c.what);
        g_device->BeginScene();
    }
}

using SceneRendered = OffscreenTest;

TEST_F(SceneRendered, LitVertexColoursUnderAPointLight) {
    struct Case {
        const char* what;
        bool light;
        Vec3 lightPosition;
        int r, g, b;
    };
    // Vertex colour (128, 64, 0); global ambient 0.1 and light ambient 0.05 on the material's
    // ambient 0.1 add about 4 to every channel when lit.
    const Case cases[] = {
        {"light straight ahead", true, {0, 0, -1000}, 132, 68, 4},
        {"light at sixty degrees", true, {866.0254f, 0, -500}, 68, 36, 4},
        {"no lights: plain vertex colours", false, {}, 128, 64, 0},
    };
    // At sixty degrees the diffuse term is cos 60 = 0.5 of straight ahead: 128 and 64 halve to 64
    // and 32, and the ambient 4 makes 68 and 36; blue has no diffuse part and stays at 4.
    for (const Case& c : cases) {
        Material material;
        material.cullMode = D3DCULL_NONE;
        VertexBuffer mesh = squareMesh(2.0f, 0xFF804000, &material);
        MeshNode object(&mesh);
        Camera camera;
        camera.transform.position = {0, 0, -10};
        Light light;
        light.transform.position = c.lightPosition;
        Scene scene;
        scene.objects.push_back(&object);
        scene.cameras.push_back(&camera);
        if (c.light) scene.lights.push_back(&light);
        scene.draw(0, true);
        finish(std::string("scene_lit_") + (c.light ? "on" : "off"));
        expectPixel(400, 300, c.r, c.g, c.b, 3, c.what);
        expectPixel(400, 100, 0, 0, 0, 0, c.what);  // outside the square: cleared to black
        g_device->BeginScene();
    }
}

TEST_F(SceneRendered, CameraFollowsItsPose) {
    // Red square at (5, 0, 10), green square at (0, 0, 10); the camera stands at (5, 0, 0).
    Material material;
    material.cullMode = D3DCULL_NONE;
    VertexBuffer redMesh = squareMesh(0.5f, red, &material);
    VertexBuffer greenMesh = squareMesh(0.5f, green, &material);
    MeshNode redObject(&redMesh), greenObject(&greenMesh);
    redObject.transform.position = {5, 0, 10};
    greenObject.transform.position = {0, 0, 10};
    Camera camera;
    SceneNode target;
    camera.target = &target;
    Scene scene;
    scene.objects = {&redObject, &greenObject};
    scene.cameras.push_back(&camera);

    // Relative target: (0, 0, 10) from the camera is the red square. The view's
    // side axis is mirrored, so the green square, 5 to the world's left, shows on the right.
    applyCameraPose({Vec3{5, 0, 0}, Vec3{0, 0, 10}, true, 0.0f}, camera, target);
    // The relative offset is added to the camera's position: (5, 0, 0) + (0, 0, 10).
    EXPECT_EQ(target.transform.position, (Vec3{5, 0, 10}));
    scene.draw(0, true);
    finish("scene_camera_relative");
    expectPixel(400, 300, 255, 0, 0, 2, "relative target");
    expectPixel(400 + 260, 300, 0, 255, 0, 2, "mirrored side");

    // Absolute target: the camera looks at the green square; a quarter roll (256 track units)
    // turns the red one from the left to straight above or below the centre.
    g_device->BeginScene();
    applyCameraPose({Vec3{5, 0, 0}, Vec3{0, 0, 10}, false, 256.0f * timing::trackUnitsToRadians}, camera, target);
    // 256 track units convert to a quarter turn, pi / 2 in radians.
    EXPECT_FLOAT_EQ(camera.roll, 1.5707964f);
    scene.draw(0, true);
    finish("scene_camera_absolute");
    expectPixel(400, 300, 0, 255, 0, 2, "absolute target");
    // Only one side is required, so the check holds whichever way the roll turns.
    const bool redAbove = frame.at(400, 40)[0] > 200;
    const bool redBelow = frame.at(400, 560)[0] > 200;
    EXPECT_TRUE(redAbove != redBelow) << "rolled a quarter turn, the red square sits on the vertical axis";
}

}  // namespace
