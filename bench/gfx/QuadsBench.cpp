// Frames per second at 800 x 600 off-screen, three ways in one run:
//   BareLoop          clear and present through the device: the ceiling of any frame;
//   DeviceQuads/N     N full-screen textured quads, alpha-faded and blended the way the show's
//                     screen images are, drawn through the device;
//   RawQuads/N        the same quads from a minimal OpenGL program on its own context.
// The device's cost is DeviceQuads/N against RawQuads/N (target: at least 0.9). Every frame
// ends by waiting for the GPU: an off-screen surface's presentation forces nothing, and
// without the wait frames would only be queued.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/BackBuffer.h"
#include "platform/gfx/GlApi.h"
#include "platform/gfx/OffscreenDevice.h"

namespace {

// A 256-texel texture gives a full mip chain of 9 levels, 256 down to 1.
constexpr int kWidth = 800, kHeight = 600;
constexpr int kTexture = 256;

// 24 bytes: position at offset 0, colour at 12, texture coordinates at 16; RawQuads' pointer
// offsets 12 and 16 rely on this layout.
struct ScreenVertex {
    float x, y, z;
    std::uint32_t color;
    float u, v;
};

// The corners are in clip space, since every transform is the identity, and are drawn as a
// triangle fan. Neither path's stage setup selects the vertex colour, so its zero alpha has no
// effect.
const ScreenVertex kQuad[4] = {{-1, -1, 0, 0x00FFFFFF, 0, 1},
                               {-1, 1, 0, 0x00FFFFFF, 0, 0},
                               {1, 1, 0, 0x00FFFFFF, 1, 0},
                               {1, -1, 0, 0x00FFFFFF, 1, 1}};

// Alpha is FF, red = x, green = y, blue = x ^ y; at x = y = 128 the texel is 0xFF808000.
std::vector<std::uint32_t> texels() {
    std::vector<std::uint32_t> t(kTexture * kTexture);
    for (int y = 0; y < kTexture; ++y)
        for (int x = 0; x < kTexture; ++x) t[std::size_t(y * kTexture + x)] = 0xFF000000u | std::uint32_t(x << 16 | y << 8 | (x ^ y));
    return t;
}

void setCounters(benchmark::State& state) {
    // kIsRate divides the iteration count by the elapsed time, which is wall time under
    // UseRealTime, giving frames per second.
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BareLoop(benchmark::State& state) {
    OffscreenDevice offscreen(kWidth, kHeight);
    IDirect3DDevice9* d = offscreen.device();
    for (auto _ : state) {
        d->BeginScene();
        // Clears to black, depth 1 and stencil 0, like the other two benchmarks.
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0);
        d->EndScene();
        d->Present(nullptr, nullptr, nullptr, nullptr);
        finishFrame(d);
    }
    setCounters(state);
}

void DeviceQuads(benchmark::State& state) {
    const int quads = int(state.range(0));
    OffscreenDevice offscreen(kWidth, kHeight);
    IDirect3DDevice9* d = offscreen.device();
    IDirect3DTexture9* texture = nullptr;
    // Levels 0 requests the full chain. X8R8G8B8 stores no alpha, so sampled alpha is 1 and the
    // drawn alpha is the factor alone.
    d->CreateTexture(kTexture, kTexture, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
    const auto pixels = texels();
    // Each level is locked and copied row by row because its pitch can exceed width × 4. Smaller
    // levels take the top-left corner of the level-0 pattern.
    for (DWORD l = 0; l < texture->GetLevelCount(); ++l) {
        D3DLOCKED_RECT r;
        texture->LockRect(l, &r, nullptr, 0);
        D3DSURFACE_DESC desc;
        texture->GetLevelDesc(l, &desc);
        for (UINT y = 0; y < desc.Height; ++y)
            std::memcpy(static_cast<char*>(r.pBits) + y * UINT(r.Pitch), &pixels[y * kTexture], desc.Width * 4);
        texture->UnlockRect(l);
    }
    IDirect3DVertexBuffer9* vb = nullptr;
    // The vertex format here is the one SetFVF gives before each draw; the buffer holds 4 × 24 =
    // 96 bytes.
    d->CreateVertexBuffer(sizeof kQuad, 0, 0x142, D3DPOOL_MANAGED, &vb, nullptr);
    void* data = nullptr;
    vb->Lock(0, 0, &data, 0);
    std::memcpy(data, kQuad, sizeof kQuad);
    vb->Unlock();
    // Linear filtering for all 8 samplers is set once; the per-draw block below leaves filters
    // alone.
    for (DWORD s = 0; s < 8; ++s) {
        d->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        d->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        d->SetSamplerState(s, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    }
    D3DMATRIX identity;
    for (int i = 0; i < 4; ++i) identity.m[i][i] = 1;
    for (auto _ : state) {
        d->BeginScene();
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0);
        for (int q = 0; q < quads; ++q) {
            // Everything a screen image sets for each draw.
            d->SetTexture(0, texture);
            d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
            d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
            d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            // Texture factor alpha 0x7F is 127/255, about 0.5. Alpha is texture alpha 1 times
            // this, so each quad covers half of what lies beneath.
            d->SetRenderState(D3DRS_TEXTUREFACTOR, 0x7F000000);
            d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
            d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
            d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
            d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
            d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
            d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
            d->SetTransform(D3DTS_PROJECTION, &identity);
            d->SetTransform(D3DTS_VIEW, &identity);
            d->SetTransform(D3DTS_WORLD, &identity);
            d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
            d->SetRenderState(D3DRS_LIGHTING, FALSE);
            d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
            d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
            d->SetFVF(0x142);
            d->SetStreamSource(0, vb, 0, sizeof(ScreenVertex));
            // Two triangles from the four fan vertices.
            d->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
            d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        }
        d->EndScene();
        d->Present(nullptr, nullptr, nullptr, nullptr);
        finishFrame(d);
    }
    // The picture itself, so that a run that drew nothing shows.
    RgbaImage frame;
    // The centre is read at (403, 303) counted from the top; RawQuads reads row 296 counted from
    // the bottom, which is row 600 − 1 − 296 = 303 from the top, the same pixel.
    readBackBuffer(d, frame);
    state.counters["centreRed"] = frame.at(kWidth / 2 + 3, kHeight / 2 + 3)[0];
    // The stream and texture are unbound before their buffers are released.
    d->SetStreamSource(0, nullptr, 0, 0);
    d->SetTexture(0, nullptr);
    vb->Release();
    texture->Release();
    setCounters(state);
}

// The same frame written directly against OpenGL's fixed function, as small as it gets;
// with range(1) set it draws into an off-screen framebuffer and copies that to the window,
// as the device does.
void RawQuads(benchmark::State& state) {
    const int quads = int(state.range(0));
    const bool framebuffer = state.range(1) != 0;
    // The offscreen driver is chosen only when SDL video is not yet running and no driver is named
    // in the environment.
    if (!SDL_WasInit(SDL_INIT_VIDEO) && !SDL_getenv("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    // A 2.1 compatibility context keeps fixed-function calls available. Depth 24 and stencil 8
    // match the cleared buffers; the depthBits and stencilBits counters report what was actually
    // granted.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_Window* window = SDL_CreateWindow("raw", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    GlApi gl;
    if (!context || !gl.load()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    // Swap interval 0 stops buffer swaps from waiting for the display refresh, so the frame rate
    // is not capped.
    SDL_GL_SetSwapInterval(0);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const auto pixels = texels();
    // Levels 0 to 8, sizes 256 down to 1, matching the device's full chain. Each level reads the
    // first size × size texels of the same array as its rows.
    for (int l = 0, size = kTexture; size >= 1; ++l, size /= 2) {
        // On a little-endian machine each 0xAARRGGBB word is stored as bytes B, G, R, A, hence
        // GL_BGRA. GL_RGB8 keeps no alpha, so sampled alpha is 1, as on the device.
        glTexImage2D(GL_TEXTURE_2D, l, GL_RGB8, size, size, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
        if (size == 1) break;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glEnable(GL_TEXTURE_2D);
    // Colour comes from the texture alone, and alpha is texture alpha times the constant 127/255;
    // this mirrors the device's stage 0.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_ALPHA, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_ALPHA, GL_CONSTANT);
    const GLfloat factor[4] = {0, 0, 0, 0x7F / 255.0f};
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, factor);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // All quads lie at z = 0, so LEQUAL lets each later quad pass over the depth the earlier ones
    // wrote.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    GLuint vbo = 0;
    gl.glGenBuffers(1, &vbo);
    gl.glBindBuffer(GL_ARRAY_BUFFER, vbo);
    gl.glBufferData(GL_ARRAY_BUFFER, sizeof kQuad, kQuad, GL_STATIC_DRAW);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(ScreenVertex), nullptr);
    // Size GL_BGRA reads the four colour bytes in the same order the device reads its vertex
    // colour.
    glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, sizeof(ScreenVertex), reinterpret_cast<void*>(12));
    glTexCoordPointer(2, GL_FLOAT, sizeof(ScreenVertex), reinterpret_cast<void*>(16));
    glViewport(0, 0, kWidth, kHeight);
    GLuint fbo = 0, buffers[2] = {};
    // Colour goes to an RGBA8 renderbuffer and depth and stencil to a combined 24/8 one. The
    // framebuffer stays bound as both read and draw target.
    if (framebuffer) {
        gl.glGenRenderbuffers(2, buffers);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
        gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
        gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kWidth, kHeight);
        gl.glGenFramebuffers(1, &fbo);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
    }
    for (auto _ : state) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        for (int q = 0; q < quads; ++q) glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        if (framebuffer) {
            // Only the draw binding moves to the window, so the blit still reads from fbo.
            gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            gl.glBlitFramebuffer(0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        SDL_GL_SwapWindow(window);
        // fbo is bound again after the swap so the next frame and the final read-back use it.
        if (framebuffer) gl.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        // glFinish waits for the GPU, as finishFrame does for the device.
        glFinish();
    }
    std::uint8_t centre[4] = {};
    glReadPixels(kWidth / 2 + 3, kHeight / 2 - 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, centre);
    state.counters["centreRed"] = centre[0];
    GLint depthBits = 0, stencilBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    state.counters["depthBits"] = depthBits;
    state.counters["stencilBits"] = stencilBits;
    gl.glDeleteBuffers(1, &vbo);
    glDeleteTextures(1, &texture);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    setCounters(state);
}

BENCHMARK(BareLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DeviceQuads)->Arg(1)->Arg(6)->Arg(12)->Unit(benchmark::kMillisecond)->UseRealTime();
// The product gives six runs: 1, 6 or 12 quads, each without (0) and with (1) the off-screen
// framebuffer.
BENCHMARK(RawQuads)->ArgsProduct({{1, 6, 12}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
