// Creating the OpenGL device, clearing, presenting, reading the back buffer back, and the
// switches that force each start-up failure.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/gfx/BackBuffer.h"
#include "platform/gfx/GfxFaults.h"
#include "platform/gfx/GlDevice.h"
#include "platform/gfx/OffscreenDevice.h"
#include "platform/gfx/d3d9.h"

namespace {

// A window made the way the windows stand-in makes one.
class WindowFixture : public ::testing::Test {
protected:
    // Fault switches are cleared first so that one left set elsewhere cannot fail this test's
    // start-up.
    void SetUp() override {
        GfxFaults::reset();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // An 800 by 600 borderless OpenGL window, the same size as the back buffers these tests
        // ask for.
        window.sdl = SDL_CreateWindow("Velmora", 0, 0, 800, 600, SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS);
        ASSERT_NE(window.sdl, nullptr) << SDL_GetError();
    }
    void TearDown() override {
        // Reset again so forced failures do not carry into the next test; the device is released
        // before the Direct3D object, and both before the window is destroyed.
        GfxFaults::reset();
        if (device) device->Release();
        if (direct3d) direct3d->Release();
        SDL_DestroyWindow(window.sdl);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Present parameters for an 800 by 600 32-bit back buffer with a 24-bit depth and 8-bit
    // stencil buffer, windowed or full screen.
    D3DPRESENT_PARAMETERS parameters(bool windowed) {
        D3DPRESENT_PARAMETERS pp;
        pp.BackBufferWidth = 800;
        pp.BackBufferHeight = 600;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = windowed ? TRUE : FALSE;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        return pp;
    }

    WindowObject window;
    IDirect3D9* direct3d = nullptr;
    IDirect3DDevice9* device = nullptr;
};

TEST_F(WindowFixture, CreatesAFullScreenDeviceThatClearsAndPresents) {
    direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(direct3d, nullptr);
    D3DCAPS9 caps;
    ASSERT_EQ(direct3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps), D3D_OK);
    // Hardware transform and lighting is reported unless the noHardwareTransformAndLight switch is
    // set, as the forced-failure test shows.
    EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);

    D3DPRESENT_PARAMETERS pp = parameters(false);
    ASSERT_EQ(direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &window, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                     &pp, &device),
              D3D_OK);
    ASSERT_NE(device, nullptr);

    EXPECT_EQ(device->BeginScene(), D3D_OK);
    // Colour, depth and stencil are cleared at once; the colour's alpha of 0x40 is not what reads
    // back.
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL,
                            D3DCOLOR_ARGB(0x40, 0x20, 0x80, 0xC0), 1.0f, 0),
              D3D_OK);
    EXPECT_EQ(device->EndScene(), D3D_OK);

    // The back buffer reads back at its own size whatever the window's, top row first.
    RgbaImage image;
    // readBackBuffer fills an RGBA image, so p[0] to p[2] are the red, green and blue of the clear
    // colour, 0x20, 0x80 and 0xC0.
    ASSERT_TRUE(readBackBuffer(device, image));
    ASSERT_EQ(image.width, 800u);
    ASSERT_EQ(image.height, 600u);
    // The four corners and the centre, so a flipped or shifted image would show.
    for (auto [x, y] : {std::pair{0u, 0u}, {799u, 0u}, {400u, 300u}, {0u, 599u}, {799u, 599u}}) {
        const std::uint8_t* p = image.at(x, y);
        EXPECT_EQ(p[0], 0x20);
        EXPECT_EQ(p[1], 0x80);
        EXPECT_EQ(p[2], 0xC0);
        EXPECT_EQ(p[3], 0xFF); // saved pictures are opaque
    }
    // Two Presents in a row both succeed.
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(WindowFixture, SceneBracketsMustPair) {
    direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(direct3d, nullptr);
    D3DPRESENT_PARAMETERS pp = parameters(true);
    ASSERT_EQ(direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &window, 0x40, &pp, &device), D3D_OK);
    // EndScene before any BeginScene, and a second BeginScene inside a scene, both return
    // D3DERR_INVALIDCALL; only paired calls succeed.
    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->EndScene(), D3D_OK);
}

TEST_F(WindowFixture, DisplayModeIsTheDesktopsIn32BitColour) {
    direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(direct3d, nullptr);
    D3DDISPLAYMODE mode;
    ASSERT_EQ(direct3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode), D3D_OK);
    EXPECT_GT(mode.Width, 0u);
    EXPECT_GT(mode.Height, 0u);
    // Whatever the desktop's own depth, the mode is reported as X8R8G8B8.
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
}

TEST_F(WindowFixture, ForcedFailuresReportFailure) {
    // A wrong SDK version is refused with null, and so is every call while failDirect3DCreate9 is
    // set.
    EXPECT_EQ(Direct3DCreate9(31), nullptr);
    GfxFaults::failDirect3DCreate9 = true;
    EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION), nullptr);
    GfxFaults::reset();

    direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(direct3d, nullptr);
    D3DDISPLAYMODE mode;
    GfxFaults::failGetAdapterDisplayMode = true;
    // Checked with FAILED, so any failing result passes rather than one code.
    EXPECT_TRUE(FAILED(direct3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode)));

    GfxFaults::noHardwareTransformAndLight = true;
    D3DCAPS9 caps;
    ASSERT_EQ(direct3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_FALSE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);

    GfxFaults::failCreateDevice = true;
    D3DPRESENT_PARAMETERS pp = parameters(false);
    // The failed call must write null here, which also keeps TearDown from releasing this address.
    device = reinterpret_cast<IDirect3DDevice9*>(&mode); // must be overwritten with null
    EXPECT_TRUE(FAILED(direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &window, 0x40, &pp, &device)));
    EXPECT_EQ(device, nullptr);

    GfxFaults::failCreateDevice = false;
    // Only failCreateDevice is cleared; the display-mode and caps switches stay set and
    // CreateDevice still succeeds.
    ASSERT_EQ(direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &window, 0x20, &pp, &device), D3D_OK);
    GfxFaults::presentDeviceLost = true;
    // With presentDeviceLost set, Present returns D3DERR_DEVICELOST itself rather than some other
    // failure; TearDown's reset clears the switch.
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
}

TEST_F(WindowFixture, CreateDeviceRefusesAMissingWindow) {
    direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(direct3d, nullptr);
    D3DPRESENT_PARAMETERS pp = parameters(true);
    // A default WindowObject holds no SDL window, and CreateDevice refuses it just as it refuses a
    // null window.
    WindowObject empty;
    EXPECT_TRUE(FAILED(direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &empty, 0x40, &pp, &device)));
    EXPECT_TRUE(FAILED(direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, 0x40, &pp, &device)));
    EXPECT_EQ(device, nullptr);
}

// Draws a quad over the left half and reads the back buffer back.
void expectLeftHalfDrawn(IDirect3DDevice9* device, D3DCOLOR color) {
    struct V {
        float x, y, z;
        D3DCOLOR c;
    } quad[4] = {{-1, -1, 0.5f, color}, {-1, 1, 0.5f, color}, {0, 1, 0.5f, color}, {0, -1, 0.5f, color}};
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(sizeof quad, 0, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_MANAGED, &vb, nullptr),
              D3D_OK);
    void* data = nullptr;
    // Offset and size 0 lock the whole buffer.
    vb->Lock(0, 0, &data, 0);
    std::memcpy(data, quad, sizeof quad);
    vb->Unlock();
    device->BeginScene();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    // With lighting off the vertex diffuse colour is drawn as given.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    device->SetStreamSource(0, vb, 0, sizeof(V));
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), D3D_OK);
    // Unbinding the stream before Release leaves the device pointing at no freed buffer.
    device->SetStreamSource(0, nullptr, 0, 0);
    device->EndScene();
    vb->Release();
    RgbaImage image;
    ASSERT_TRUE(readBackBuffer(device, image));
    ASSERT_EQ(image.width, 800u);
    // Samples at x 100 and 700 on the middle row lie well inside each half; only green, byte 1 of
    // RGBA, is compared, so the colours passed in carry a nonzero green.
    EXPECT_EQ(image.at(100, 300)[1], (color >> 8) & 0xFF);
    EXPECT_EQ(image.at(700, 300)[1], 0);
}

TEST_F(WindowFixture, DrawsTheSameInTheWindowOrThroughItsOwnBuffer) {
    // The fixture's window lacks a 24-bit depth buffer: the device draws off-screen and scales.
    direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(direct3d, nullptr);
    D3DPRESENT_PARAMETERS pp = parameters(true);
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    SDL_SetWindowSize(window.sdl, 1000, 700);
    // The window was made 1000 by 700 before creation while the back buffer stays 800 by 600, and
    // the back buffer still reads back 800 wide.
    ASSERT_EQ(direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &window, 0x40, &pp, &device), D3D_OK);
    expectLeftHalfDrawn(device, 0xFF00C000);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    device->Release();
    device = nullptr;

    // A window of the back buffer's size with depth and stencil is drawn into directly; when
    // it changes size later, drawing moves to a buffer of its own after the next Present.
    SDL_DestroyWindow(window.sdl);
    // These attributes apply to windows and contexts created after them, so they are set before
    // the new window is made.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    window.sdl = SDL_CreateWindow("Velmora", 0, 0, 800, 600, SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS);
    ASSERT_NE(window.sdl, nullptr);
    ASSERT_EQ(direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &window, 0x40, &pp, &device), D3D_OK);
    expectLeftHalfDrawn(device, 0xFF00A000);
    // Resized between frames: the draw before this Present went to the window, the one after to
    // the device's own buffer, and both must read back alike.
    SDL_SetWindowSize(window.sdl, 900, 500);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // Each draw uses a different green, so a frame left over from before cannot pass.
    expectLeftHalfDrawn(device, 0xFF008000);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST(PresentRect, KeepsTheBackBufferAspectCentred) {
    struct Case {
        int ww, wh;
        PresentRect expected;
    };
    // fitPresentRect gives x, y, width and height of the largest rectangle of the back buffer's
    // 4:3 shape that fits the window, centred: 1080 tall is 1440 wide, leaving (1920 - 1440) / 2 =
    // 240 on each side, and 800 wide is 600 tall, leaving (1000 - 600) / 2 = 200 above.
    const Case cases[] = {
        {800, 600, {0, 0, 800, 600}},      // exact fit
        {1024, 768, {0, 0, 1024, 768}},    // same aspect, larger
        {1920, 1080, {240, 0, 1440, 1080}}, // wide screen: bars left and right
        {800, 1000, {0, 200, 800, 600}},   // tall window: bars above and below
        {400, 300, {0, 0, 400, 300}},      // smaller
    };
    for (const Case& c : cases) EXPECT_EQ(fitPresentRect(c.ww, c.wh, 800, 600), c.expected) << c.ww << "x" << c.wh;
}

TEST(OffscreenDevice, SavesTheBackBufferAsAnOpaquePng) {
    // A device with a 64 by 32 back buffer and no window.
    OffscreenDevice offscreen(64, 32);
    IDirect3DDevice9* d = offscreen.device();
    // The clear colour's alpha is 0, yet the saved picture must come out with alpha 255.
    ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_ARGB(0, 255, 0, 0), 1.0f, 0), D3D_OK);
    // A second clear over the lower half, so that a missed row flip shows.
    D3DRECT lower{0, 16, 64, 32};
    // D3DRECT is x1, y1, x2, y2, so this covers rows 16 to 31, the lower half counted from the
    // top.
    ASSERT_EQ(d->Clear(1, &lower, D3DCLEAR_TARGET, D3DCOLOR_ARGB(0, 0, 0, 255), 1.0f, 0), D3D_OK);

    const auto path = std::filesystem::path(testing::TempDir()) / "gfx-backbuffer.png";
    saveBackBufferPng(d, path.string());
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    RgbaImage png;
    std::string error;
    ASSERT_TRUE(decodePng(bytes.data(), bytes.size(), png, error)) << error;
    ASSERT_EQ(png.width, 64u);
    ASSERT_EQ(png.height, 32u);
    // Row 2 must be red and row 30 blue, which holds only if the PNG is written top row first.
    const std::uint8_t* top = png.at(5, 2);
    const std::uint8_t* bottom = png.at(5, 30);
    EXPECT_EQ((std::array<int, 4>{top[0], top[1], top[2], top[3]}), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ((std::array<int, 4>{bottom[0], bottom[1], bottom[2], bottom[3]}), (std::array<int, 4>{0, 0, 255, 255}));
    // The temporary picture is removed so repeated runs start without it.
    std::filesystem::remove(path);
}

} // namespace
