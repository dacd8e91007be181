#pragma once

// The real device of the graphics stand-in: IDirect3DDevice9 over OpenGL 2.1 fixed function.
// GlDevice.cpp lists what it implements and what it leaves out; the state, state blocks and
// resources it shares with the recording device are DeviceBase's.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/DeviceBase.h"
#include "platform/gfx/GlApi.h"

struct SDL_Window;
struct RgbaImage;

// Where Present shows a back buffer of width x height in a window: the largest rectangle of
// the back buffer's aspect that fits, centred (bars left and right, or above and below).
struct PresentRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PresentRect&) const = default;
};
PresentRect fitPresentRect(int windowWidth, int windowHeight, int width, int height);

// Keeps SDL video and the OpenGL driver loaded for the rest of the process (first call only).
void keepGlDriverLoaded();

// The device over an OpenGL 2.1 compatibility context: draws with the fixed-function
// pipeline into a back buffer (colour, 24-bit depth, 8-bit stencil): the window's own when it
// has that size and depth, else an off-screen framebuffer shown scaled to the window, aspect
// kept, on Present. States are applied lazily before each draw
// and only the groups that changed are sent again.
class GlDevice final : public DeviceBase {
public:
    // Creates the context on the window; a failure result leaves *device null.
    static HRESULT create(SDL_Window* window, const D3DPRESENT_PARAMETERS& parameters, GlDevice** device);
    ~GlDevice() override;

    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT EvictManagedResources() override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD rectCount, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil) override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindow,
                    const RGNDATA* dirtyRegion) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex, UINT numVertices,
                                 UINT startIndex, UINT primitiveCount) override;

    // Blocks until the GPU has done everything issued so far.
    void finish();

    // While rehearsing, the device keeps every state, buffer and texture but clears, draws
    // and presents nothing: tools run through frames whose pictures nobody wants (to reach
    // a row with its triggers and fades as in the show) at the cost of the show's logic only.
    void setRehearsal(bool on) {
        drawHeld();
        rehearsal_ = on;
    }

    // Holding back opaque draws that write no depth while later opaque draws cover them (see
    // HeldDraw below); on unless switched off. Pixels are the same either way.
    void setHoldingBack(bool on) {
        drawHeld();
        holding_ = on;
    }
    // Draws made ahead of a held draw since the device was created.
    std::uint64_t drawsMadeAhead() const { return madeAhead_; }

    // The back buffer as RGBA rows, top row first, at the render size; alpha forced opaque
    // unless keepAlpha.
    void readBackBuffer(RgbaImage& image, bool keepAlpha);

    // Rasterises the back buffer's coordinate space (its width x height: viewports, screen
    // vertices and projections keep meaning that size) into a framebuffer of renderWidth x
    // renderHeight pixels: the picture of the back buffer's aspect centred, black bars beside
    // it. At the back buffer's own size nothing changes. False when the size is not usable.
    bool setRenderSize(UINT renderWidth, UINT renderHeight);

    // GL_RENDERER and GL_VERSION.
    void describe(std::string& renderer, std::string& version);

    UINT width() const { return width_; }
    UINT height() const { return height_; }
    UINT renderWidth() const { return targetWidth_; }
    UINT renderHeight() const { return targetHeight_; }
    // Texture units the fixed-function pipeline offers (at most 8 are used).
    int maxLights() const { return maxLights_; }

private:
    GlDevice(SDL_Window* window, void* context, UINT width, UINT height);
    bool initialise();
    bool createFramebuffer();
    void deleteFramebuffer();
    void makeCurrent();
    // Black where the picture does not reach (render sizes of another aspect).
    void clearBars();

    void releaseObject(DeviceObject* object) override;
    bool readBackTexels(MemoryTexture& texture) override;
    void objectUsed(DeviceObject* object, const char* method, std::initializer_list<std::uint32_t> args) override;

    // One draw as OpenGL makes it, after its checks.
    struct DrawCall {
        bool indexed = false;
        GLenum mode = 0;
        GLsizei count = 0;
        INT baseVertex = 0;
        GLint firstVertex = 0;                          // DrawPrimitive
        std::uint32_t lowest = 0, highest = 0;          // DrawIndexedPrimitive
        GLenum indexType = 0;
        std::uintptr_t indexOffset = 0;
    };
    // Every draw that passed its checks and can change a pixel comes here.
    HRESULT submit(const DrawCall& call);
    HRESULT issue(const DrawCall& call);

    // An opaque draw that writes no depth (a sky, a backdrop) is held back while the draws
    // after it write their colour without reading the picture (opaque): those are made
    // first and mark their pixels in the stencil buffer, and the held draw is then made only
    // where no mark is. Every pixel comes out as in the order given: the held draw changes
    // no depth, so the later draws pass and fail their depth tests exactly as they would
    // have, and where one of them wrote, it wrote over whatever the held draw left. The
    // rasteriser then skips the hidden part of the held draw early, before texturing it.
    // Any other call that draws, clears, presents, reads back or changes a buffer or texture
    // makes the held draw first. The show never uses the stencil buffer; the device does.
    struct HeldDraw {
        DeviceState state;
        DrawCall call;
    };
    bool holdsBack() const;             // whether the current draw would be worth holding
    bool writesWithoutReading() const;  // the current draw's colour does not depend on the picture
    void hold(const DrawCall& call);
    void drawMarked(const DrawCall& call);
    void drawHeld();
    void setStencilMode(int mode);
    static void heldReferences(const DeviceState& state, bool add);

    // Applies every state group that changed; false when the draw cannot be made.
    void flushStates();
    void applyTransforms();
    void applyLights();
    void applyLighting();
    void applyColorMaterial();
    void applyMaterial();
    void applyFog();
    void applyStages();
    void applyTextures();
    bool bindVertexStream(INT baseVertex);
    void uploadTexture(class MemoryTexture& texture);
    void uploadBuffer(DeviceObject& object, unsigned target, const std::uint8_t* data, UINT size);
    int enabledStageCount() const;
    // True when the draw cannot change any pixel or depth value.
    void applyScissor();
    bool scissorRectangle(int& x, int& y, int& w, int& h) const;
    bool drawChangesNothing() const;

    SDL_Window* window_;
    void* context_;
    UINT width_;
    UINT height_;
    // What is rasterised: the framebuffer's size and where the back buffer's space lands in it.
    UINT targetWidth_;
    UINT targetHeight_;
    PresentRect viewport_;
    GlApi gl_;
    GLuint framebuffer_ = 0; // 0: drawing straight into the window
    GLuint colorBuffer_ = 0;
    GLuint depthBuffer_ = 0;
    int maxLights_ = 8;
    int maxUnits_ = 8;
    bool inScene_ = false;
    bool rehearsal_ = false;

    // What the OpenGL side currently holds, so unchanged settings are not sent again.
    struct GlBlend {
        bool on = false;
        unsigned src = 1, dst = 0; // GL_ONE, GL_ZERO
    } glBlend_;
    struct GlDepth {
        bool test = false, write = true;
        unsigned func = 0x0201; // GL_LESS
        bool operator==(const GlDepth&) const = default;
    } glDepth_;
    DWORD glCull_ = 0; // nothing culled: OpenGL's initial state
    int glStages_ = -1;          // units enabled for texturing combine
    int glColorMaterial_ = -1;   // GL_COLOR_MATERIAL mode, 0 when off
    bool glSpecular_ = false;
    std::array<int, 8> glLightSlots_{}; // D3D light index + 1 in each GL light, 0 when off
    std::array<GLuint, 8> glBoundTextures_{};
    struct StreamBinding {
        const void* buffer = nullptr;
        std::uint64_t version = 0;
        DWORD fvf = 0;
        UINT stride = 0;
        std::intptr_t offset = -1;
        std::array<int, 8> coordSets{};
        bool operator==(const StreamBinding&) const = default;
    } glStream_;
    std::array<int, 8> unitCoordSets_{}; // per unit: vertex coordinate set, -1 for generated or none

    bool holding_ = true;
    std::uint64_t madeAhead_ = 0;
    std::optional<HeldDraw> held_;
    unsigned heldMark_ = 0;     // the stencil value of the draws made ahead of it; 0 while none was
    unsigned stencilHigh_ = 255; // every value in the stencil buffer lies in 0..stencilHigh_
    int glStencil_ = 0;          // 0 off, 1 marking, 2 testing against the mark
};
