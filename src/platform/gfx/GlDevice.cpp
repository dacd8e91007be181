// IDirect3DDevice9 over an OpenGL 2.1 compatibility context (the state, state blocks and
// resources are DeviceBase's). Implements: Clear, Present (scaled to the window, aspect kept,
// with or without waiting for the retrace), drawing of the six primitive types from managed
// vertex and index buffers checked against their ranges, and the states of d3d9.h applied
// before each draw: blending, depth test and writes (D3DZB_USEW as an ordinary depth test),
// culling, alpha test, flat or Gouraud shading, scissor, fixed-function lighting (point, spot
// and directional lights, material or vertex colour sources, specular), texture stage
// colour/alpha operations and coordinate generation, samplers, linear and exponential fog;
// rendering at a size other than the back buffer's; textures uploaded on first use and again
// after EvictManagedResources. Leaves out: a light's Range (every show light has the maximum),
// lights past those the context offers (8 on llvmpipe), fog for orthographic projections, and
// everything d3d9.h leaves out.

#include "platform/gfx/GlDevice.h"

#include <SDL.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gfx/GfxFaults.h"
#include "platform/gfx/Image.h"

namespace {

void argbToFloats(D3DCOLOR c, float out[4]) {
    out[0] = float((c >> 16) & 0xFF) / 255.0f;
    out[1] = float((c >> 8) & 0xFF) / 255.0f;
    out[2] = float(c & 0xFF) / 255.0f;
    out[3] = float((c >> 24) & 0xFF) / 255.0f;
}

GLenum blendFactor(DWORD blend) {
    switch (blend) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

GLenum compareFunc(DWORD f) {
    switch (f) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

GLenum addressMode(DWORD a) {
    switch (a) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
    }
}

GLenum minFilter(DWORD min, DWORD mip) {
    bool linear = min == D3DTEXF_LINEAR;
    switch (mip) {
    case D3DTEXF_POINT: return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    case D3DTEXF_LINEAR: return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    default: return linear ? GL_LINEAR : GL_NEAREST;
    }
}

// The source and operand of a combiner argument.
void stageArgument(DWORD arg, bool alpha, GLenum& source, GLenum& operand) {
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_TEXTURE: source = GL_TEXTURE; break;
    case D3DTA_DIFFUSE: source = GL_PRIMARY_COLOR; break;
    case D3DTA_TFACTOR: source = GL_CONSTANT; break;
    default: source = GL_PREVIOUS; break; // D3DTA_CURRENT: the diffuse colour at stage 0, as on the original
    }
    bool complement = (arg & D3DTA_COMPLEMENT) != 0;
    if (alpha || (arg & D3DTA_ALPHAREPLICATE))
        operand = complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    else
        operand = complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
}

// One half (colour or alpha) of a texture stage as a GL_COMBINE setting.
void applyCombiner(DWORD op, DWORD arg1, DWORD arg2, bool alpha) {
    const GLenum combine = alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB;
    const GLenum scale = alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE;
    const GLenum src0 = alpha ? GL_SRC0_ALPHA : GL_SRC0_RGB;
    const GLenum src1 = alpha ? GL_SRC1_ALPHA : GL_SRC1_RGB;
    const GLenum op0 = alpha ? GL_OPERAND0_ALPHA : GL_OPERAND0_RGB;
    const GLenum op1 = alpha ? GL_OPERAND1_ALPHA : GL_OPERAND1_RGB;

    GLenum mode = GL_MODULATE;
    float factor = 1.0f;
    DWORD first = arg1;
    DWORD second = arg2;
    switch (op) {
    case D3DTOP_SELECTARG1: mode = GL_REPLACE; break;
    case D3DTOP_SELECTARG2: mode = GL_REPLACE; first = arg2; break;
    case D3DTOP_MODULATE2X: factor = 2.0f; break;
    case D3DTOP_MODULATE4X: factor = 4.0f; break;
    case D3DTOP_ADD: mode = GL_ADD; break;
    case D3DTOP_ADDSIGNED: mode = GL_ADD_SIGNED; break;
    case D3DTOP_SUBTRACT: mode = GL_SUBTRACT; break;
    case D3DTOP_DISABLE: mode = GL_REPLACE; first = D3DTA_CURRENT; break; // alpha off, colour on: pass alpha through
    default: break;
    }
    GLenum source, operand;
    glTexEnvi(GL_TEXTURE_ENV, combine, GLint(mode));
    stageArgument(first, alpha, source, operand);
    glTexEnvi(GL_TEXTURE_ENV, src0, GLint(source));
    glTexEnvi(GL_TEXTURE_ENV, op0, GLint(operand));
    stageArgument(second, alpha, source, operand);
    glTexEnvi(GL_TEXTURE_ENV, src1, GLint(source));
    glTexEnvi(GL_TEXTURE_ENV, op1, GLint(operand));
    glTexEnvf(GL_TEXTURE_ENV, scale, factor);
}

// The OpenGL mode and vertex count of a primitive count; 0 vertices for an unknown type or
// a count too large to draw.
GLenum primitiveMode(D3DPRIMITIVETYPE type, UINT count, GLsizei& vertices) {
    std::uint64_t n = 0;
    GLenum mode = GL_TRIANGLES;
    switch (type) {
    case D3DPT_POINTLIST: n = count; mode = GL_POINTS; break;
    case D3DPT_LINELIST: n = std::uint64_t(count) * 2; mode = GL_LINES; break;
    case D3DPT_LINESTRIP: n = std::uint64_t(count) + 1; mode = GL_LINE_STRIP; break;
    case D3DPT_TRIANGLESTRIP: n = std::uint64_t(count) + 2; mode = GL_TRIANGLE_STRIP; break;
    case D3DPT_TRIANGLEFAN: n = std::uint64_t(count) + 2; mode = GL_TRIANGLE_FAN; break;
    case D3DPT_TRIANGLELIST: n = std::uint64_t(count) * 3; mode = GL_TRIANGLES; break;
    }
    vertices = n > 0x7FFFFFFFu ? 0 : GLsizei(n);
    return mode;
}

} // namespace

void keepGlDriverLoaded() {
    // Tests and tools make many windows and devices one after another; unloading the driver
    // with each would cost a reload and leave the driver's lifetime allocations in a library
    // that is gone, where leak checkers can no longer tell whose they are.
    static const bool loaded = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 && SDL_GL_LoadLibrary(nullptr) == 0;
    (void)loaded;
}

PresentRect fitPresentRect(int windowWidth, int windowHeight, int width, int height) {
    PresentRect r;
    r.width = windowWidth;
    r.height = int(std::int64_t(windowWidth) * height / width);
    if (r.height > windowHeight) {
        r.height = windowHeight;
        r.width = int(std::int64_t(windowHeight) * width / height);
    }
    r.x = (windowWidth - r.width) / 2;
    r.y = (windowHeight - r.height) / 2;
    return r;
}

// --- creation -----------------------------------------------------------------------------

GlDevice::GlDevice(SDL_Window* window, void* context, UINT width, UINT height)
    : window_(window), context_(context), width_(width), height_(height), targetWidth_(width),
      targetHeight_(height), viewport_{0, 0, int(width), int(height)} {
    backBufferWidth_ = width;
    backBufferHeight_ = height;
}

HRESULT GlDevice::create(SDL_Window* window, const D3DPRESENT_PARAMETERS& parameters, GlDevice** device) {
    *device = nullptr;
    if (!window) return D3DERR_INVALIDCALL;
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    UINT width = parameters.BackBufferWidth ? parameters.BackBufferWidth : UINT(ww);
    UINT height = parameters.BackBufferHeight ? parameters.BackBufferHeight : UINT(wh);
    if (width == 0 || height == 0 || width > 8192 || height > 8192) return D3DERR_INVALIDCALL;

    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return D3DERR_NOTAVAILABLE;
    keepGlDriverLoaded();
    // The driver's copies of textures are large blocks. With a fixed threshold each gets a
    // mapping of its own, returned when freed; glibc's default raises the threshold after the
    // first such free, and later copies then land in a heap that never shrinks. The threshold
    // stays above the blocks the driver allocates and frees every frame (under 2 MB): mapping
    // and unmapping those each frame cost more than the frame's drawing in the end card.
    mallopt(M_MMAP_THRESHOLD, 2 * 1024 * 1024);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // Full screen takes the desktop's size, without a mode change; the back buffer keeps its own.
    if (!parameters.Windowed) SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return D3DERR_NOTAVAILABLE;
    }
    auto* d = new GlDevice(window, context, width, height);
    if (!d->initialise()) {
        d->Release();
        return D3DERR_NOTAVAILABLE;
    }
    // Presentation waits for the retrace unless told otherwise; a platform that cannot
    // synchronise simply presents at once.
    SDL_GL_SetSwapInterval(parameters.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
    *device = d;
    return D3D_OK;
}

bool GlDevice::initialise() {
    if (SDL_GL_MakeCurrent(window_, context_) != 0) return false;
    if (!gl_.load()) return false;
    if (!SDL_GL_ExtensionSupported("GL_ARB_vertex_array_bgra") && !SDL_GL_ExtensionSupported("GL_EXT_vertex_array_bgra"))
        return false;

    // Draw straight into the window when it has the back buffer's size and depth and
    // stencil of its own: an off-screen framebuffer costs llvmpipe far more per pixel than
    // the window's own buffer. Otherwise (a full-screen window of another size) draw into a
    // framebuffer of our own and scale it on Present.
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    GLint depthBits = 0, stencilBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    const bool direct = UINT(dw) == targetWidth_ && UINT(dh) == targetHeight_ && depthBits >= 24 && stencilBits >= 8;
    if (!direct && !createFramebuffer()) return false;

    GLint lights = 8, units = 8;
    glGetIntegerv(GL_MAX_LIGHTS, &lights);
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    maxLights_ = std::clamp(int(lights), 0, 8);
    maxUnits_ = std::clamp(int(units), 1, 8);

    // Fixed settings of the Direct3D pipeline.
    glViewport(viewport_.x, viewport_.y, viewport_.width, viewport_.height);
    glDepthRange(0.0, 1.0);
    // Fronts are clockwise as seen on screen. The back buffer is not drawn upside down, so
    // what is clockwise on screen is clockwise in window coordinates too.
    glFrontFace(GL_CW);
    glDisable(GL_DITHER);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glHint(GL_FOG_HINT, GL_NICEST);
    for (int u = 0; u < maxUnits_; ++u) {
        gl_.glActiveTexture(GLenum(GL_TEXTURE0 + u));
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        // Planes for camera-space position coordinates, given under an identity modelview.
        const GLfloat sPlane[] = {1, 0, 0, 0}, tPlane[] = {0, 1, 0, 0}, rPlane[] = {0, 0, 1, 0};
        glTexGenfv(GL_S, GL_EYE_PLANE, sPlane);
        glTexGenfv(GL_T, GL_EYE_PLANE, tPlane);
        glTexGenfv(GL_R, GL_EYE_PLANE, rPlane);
    }
    gl_.glActiveTexture(GL_TEXTURE0);
    unitCoordSets_.fill(-1);
    glEnableClientState(GL_VERTEX_ARRAY);
    return glGetError() == GL_NO_ERROR;
}

bool GlDevice::createFramebuffer() {
    gl_.glGenRenderbuffers(1, &colorBuffer_);
    gl_.glBindRenderbuffer(GL_RENDERBUFFER, colorBuffer_);
    gl_.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, GLsizei(targetWidth_), GLsizei(targetHeight_));
    gl_.glGenRenderbuffers(1, &depthBuffer_);
    gl_.glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_);
    gl_.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, GLsizei(targetWidth_), GLsizei(targetHeight_));
    gl_.glGenFramebuffers(1, &framebuffer_);
    gl_.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    gl_.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer_);
    gl_.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer_);
    gl_.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthBuffer_);
    return gl_.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void GlDevice::deleteFramebuffer() {
    gl_.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (framebuffer_) gl_.glDeleteFramebuffers(1, &framebuffer_);
    if (colorBuffer_) gl_.glDeleteRenderbuffers(1, &colorBuffer_);
    if (depthBuffer_) gl_.glDeleteRenderbuffers(1, &depthBuffer_);
    framebuffer_ = colorBuffer_ = depthBuffer_ = 0;
}

bool GlDevice::setRenderSize(UINT renderWidth, UINT renderHeight) {
    if (renderWidth == 0 || renderHeight == 0 || renderWidth > 8192 || renderHeight > 8192) return false;
    if (renderWidth == targetWidth_ && renderHeight == targetHeight_) return true;
    drawHeld();
    makeCurrent();
    stencilHigh_ = 255;
    targetWidth_ = renderWidth;
    targetHeight_ = renderHeight;
    viewport_ = fitPresentRect(int(renderWidth), int(renderHeight), int(width_), int(height_));
    // Drawn straight into the window only while the window has exactly the render size.
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    deleteFramebuffer();
    if ((UINT(dw) != targetWidth_ || UINT(dh) != targetHeight_) && !createFramebuffer()) {
        deleteFramebuffer();
        return false;
    }
    glViewport(viewport_.x, viewport_.y, viewport_.width, viewport_.height);
    // The pixel-centre correction of the projection depends on the pixel size.
    dirty_ |= DirtyProjection;
    return true;
}

void GlDevice::clearBars() {
    if (viewport_.width == int(targetWidth_) && viewport_.height == int(targetHeight_)) return;
    glEnable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    const PresentRect& v = viewport_;
    const int tw = int(targetWidth_), th = int(targetHeight_);
    // Left and right, or below and above.
    const PresentRect bars[] = {{0, 0, v.x, th}, {v.x + v.width, 0, tw - v.x - v.width, th},
                                {0, 0, tw, v.y}, {0, v.y + v.height, tw, th - v.y - v.height}};
    for (const PresentRect& b : bars) {
        if (b.width <= 0 || b.height <= 0) continue;
        glScissor(b.x, b.y, b.width, b.height);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    dirty_ |= DirtyScissor;
}

GlDevice::~GlDevice() {
    if (context_) {
        makeCurrent();
        if (held_) {
            // Nobody sees it any more.
            const DeviceState state = std::move(held_->state);
            held_.reset();
            heldReferences(state, false);
        }
        // Bound objects and every GPU copy go while the context still exists.
        releaseAllObjects();
        deleteFramebuffer();
        SDL_GL_MakeCurrent(window_, nullptr);
        SDL_GL_DeleteContext(context_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

void GlDevice::makeCurrent() {
    if (SDL_GL_GetCurrentContext() != context_) SDL_GL_MakeCurrent(window_, context_);
}

void GlDevice::releaseObject(DeviceObject* object) {
    if (!object->glName || !gl_.glDeleteBuffers) return;
    makeCurrent();
    GLuint name = object->glName;
    if (object->kind() == DeviceObject::Kind::Texture) {
        glDeleteTextures(1, &name);
        for (GLuint& bound : glBoundTextures_)
            if (bound == name) bound = 0;
    } else {
        gl_.glDeleteBuffers(1, &name);
        glStream_ = StreamBinding{};
    }
    object->glName = 0;
    object->uploadedVersion = 0;
}

HRESULT GlDevice::GetDeviceCaps(D3DCAPS9* caps) {
    if (!caps) return D3DERR_INVALIDCALL;
    *caps = D3DCAPS9{};
    caps->DeviceType = D3DDEVTYPE_HAL;
    caps->DevCaps = GfxFaults::noHardwareTransformAndLight ? 0 : D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    caps->MaxTextureWidth = caps->MaxTextureHeight = 8192;
    caps->MaxTextureBlendStages = caps->MaxSimultaneousTextures = DWORD(maxUnits_);
    caps->MaxActiveLights = DWORD(maxLights_);
    return D3D_OK;
}

HRESULT GlDevice::EvictManagedResources() {
    drawHeld();
    makeCurrent();
    // Textures whose texels only the driver holds take them back before its copies go.
    for (DeviceObject* o : objects_)
        if (auto* t = dynamic_cast<MemoryTexture*>(o); t && !t->holdsTexels()) {
            D3DLOCKED_RECT locked{};
            if (t->LockRect(0, &locked, nullptr, D3DLOCK_READONLY) == D3D_OK) t->UnlockRect(0);
        }
    for (DeviceObject* o : objects_) releaseObject(o);
    for (DeviceObject* o : objects_)
        if (auto* t = dynamic_cast<MemoryTexture*>(o)) t->glParams = {};
    glStream_ = StreamBinding{};
    dirty_ |= DirtyTextures | DirtyStages;
    return D3D_OK;
}

// --- frame --------------------------------------------------------------------------------

HRESULT GlDevice::BeginScene() {
    if (inScene_) return D3DERR_INVALIDCALL;
    drawHeld();
    inScene_ = true;
    if (!rehearsal_) {
        makeCurrent();
        clearBars();
    }
    return D3D_OK;
}

HRESULT GlDevice::EndScene() {
    if (!inScene_) return D3DERR_INVALIDCALL;
    drawHeld();
    inScene_ = false;
    return D3D_OK;
}

HRESULT GlDevice::Clear(DWORD rectCount, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                        DWORD stencil) {
    if (rehearsal_) return D3D_OK;
    drawHeld();
    makeCurrent();
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) {
        float c[4];
        argbToFloats(color, c);
        glClearColor(c[0], c[1], c[2], c[3]);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        // Clearing ignores the depth-write switch.
        if (!glDepth_.write) {
            glDepthMask(GL_TRUE);
            glDepth_.write = true;
            dirty_ |= DirtyDepth;
        }
        glClearDepth(std::clamp(double(z), 0.0, 1.0));
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_STENCIL) {
        glStencilMask(0xFF);
        glClearStencil(GLint(stencil & 0xFF));
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    const unsigned stencilHighBefore = stencilHigh_;
    if (flags & D3DCLEAR_STENCIL) stencilHigh_ = stencil & 0xFF;
    if (!mask) return D3DERR_INVALIDCALL;
    // Clearing ignores the scissor rectangle; the next draw sets it again.
    glDisable(GL_SCISSOR_TEST);
    dirty_ |= DirtyScissor;
    const PresentRect& v = viewport_;
    const bool wholeTarget = v.width == int(targetWidth_) && v.height == int(targetHeight_);
    if ((rectCount == 0 || !rects) && wholeTarget) {
        glClear(mask);
        return D3D_OK;
    }
    // Only part of the stencil buffer takes the value.
    if (flags & D3DCLEAR_STENCIL) stencilHigh_ = std::max(stencilHighBefore, stencil & 0xFF);
    // Rectangles are in the back buffer's coordinates; the bars beside the picture stay black.
    const D3DRECT whole{0, 0, std::int32_t(width_), std::int32_t(height_)};
    if (rectCount == 0 || !rects) {
        rectCount = 1;
        rects = &whole;
    }
    const auto toX = [&](std::int32_t x) { return v.x + int(std::int64_t(std::clamp(int(x), 0, int(width_))) * v.width / int(width_)); };
    const auto toY = [&](std::int32_t y) { return int(std::int64_t(std::clamp(int(y), 0, int(height_))) * v.height / int(height_)); };
    glEnable(GL_SCISSOR_TEST);
    for (DWORD i = 0; i < rectCount; ++i) {
        const D3DRECT& r = rects[i];
        const int x1 = toX(r.x1), x2 = toX(r.x2), y1 = toY(r.y1), y2 = toY(r.y2);
        if (x2 <= x1 || y2 <= y1) continue;
        // Rows count from the top here and from the bottom in OpenGL.
        glScissor(x1, v.y + v.height - y2, x2 - x1, y2 - y1);
        glClear(mask);
    }
    glDisable(GL_SCISSOR_TEST);
    return D3D_OK;
}

HRESULT GlDevice::Present(const RECT*, const RECT*, HWND, const RGNDATA*) {
    if (GfxFaults::presentDeviceLost) return D3DERR_DEVICELOST;
    if (rehearsal_) return D3D_OK;
    drawHeld();
    makeCurrent();
    int ww = 0, wh = 0;
    SDL_GL_GetDrawableSize(window_, &ww, &wh);
    if (!framebuffer_) {
        // The window's buffers after a swap are not to be relied on.
        stencilHigh_ = 255;
        // Drawn in the window itself. Should the window have changed size, this frame shows
        // unscaled and later ones go through a framebuffer of their own.
        SDL_GL_SwapWindow(window_);
        if ((UINT(ww) != targetWidth_ || UINT(wh) != targetHeight_) && ww > 0 && wh > 0 && !createFramebuffer()) {
            framebuffer_ = 0;
            gl_.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        }
        return D3D_OK;
    }
    if (ww > 0 && wh > 0) {
        const PresentRect r = fitPresentRect(ww, wh, int(targetWidth_), int(targetHeight_));
        const int dx = r.x, dy = r.y, dw = r.width, dh = r.height;
        gl_.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
        gl_.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        if (dw != ww || dh != wh) {
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        bool same = UINT(dw) == targetWidth_ && UINT(dh) == targetHeight_;
        gl_.glBlitFramebuffer(0, 0, GLint(targetWidth_), GLint(targetHeight_), dx, dy, dx + dw, dy + dh, GL_COLOR_BUFFER_BIT,
                              same ? GL_NEAREST : GL_LINEAR);
        SDL_GL_SwapWindow(window_);
        gl_.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    }
    return D3D_OK;
}

void GlDevice::describe(std::string& renderer, std::string& version) {
    makeCurrent();
    const auto text = [](GLenum name) {
        const auto* s = reinterpret_cast<const char*>(glGetString(name));
        return std::string(s ? s : "unknown");
    };
    renderer = text(GL_RENDERER);
    version = text(GL_VERSION);
}

void GlDevice::finish() {
    drawHeld();
    makeCurrent();
    glFinish();
}

void GlDevice::readBackBuffer(RgbaImage& image, bool keepAlpha) {
    drawHeld();
    makeCurrent();
    const UINT w = targetWidth_, h = targetHeight_;
    image.width = w;
    image.height = h;
    image.hasAlpha = keepAlpha;
    std::vector<std::uint8_t> raw(std::size_t(w) * h * 4);
    gl_.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    glReadPixels(0, 0, GLsizei(w), GLsizei(h), GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    image.pixels.resize(raw.size());
    const std::size_t row = std::size_t(w) * 4;
    for (UINT y = 0; y < h; ++y)
        std::memcpy(&image.pixels[y * row], &raw[(h - 1 - y) * row], row);
    if (!keepAlpha)
        for (std::size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 0xFF;
}

// --- state application ------------------------------------------------------------------

void GlDevice::flushStates() {
    const auto& rs = state_.renderStates;
    // A state that was switched away and back between two draws reaches OpenGL not at all:
    // each group is compared with what OpenGL last received.
    if (dirty_ & DirtyBlend) {
        const bool on = rs[D3DRS_ALPHABLENDENABLE] != 0;
        if (on != glBlend_.on) {
            if (on) glEnable(GL_BLEND);
            else glDisable(GL_BLEND);
            glBlend_.on = on;
        }
        if (on) {
            const unsigned src = blendFactor(rs[D3DRS_SRCBLEND]), dst = blendFactor(rs[D3DRS_DESTBLEND]);
            if (src != glBlend_.src || dst != glBlend_.dst) {
                glBlendFunc(src, dst);
                glBlend_.src = src;
                glBlend_.dst = dst;
            }
        }
    }
    if (dirty_ & DirtyDepth) {
        // D3DZB_USEW has no counterpart here and tests depth like D3DZB_TRUE.
        const GlDepth depth{rs[D3DRS_ZENABLE] != D3DZB_FALSE, rs[D3DRS_ZWRITEENABLE] != 0, compareFunc(rs[D3DRS_ZFUNC])};
        if (!(depth == glDepth_)) {
            if (depth.test) glEnable(GL_DEPTH_TEST);
            else glDisable(GL_DEPTH_TEST);
            glDepthMask(depth.write ? GL_TRUE : GL_FALSE);
            glDepthFunc(depth.func);
            glDepth_ = depth;
        }
    }
    if (dirty_ & DirtyCull) {
        const DWORD cull = rs[D3DRS_CULLMODE];
        if (cull != glCull_) {
            switch (cull) {
            case D3DCULL_CW: glEnable(GL_CULL_FACE); glCullFace(GL_FRONT); break;
            case D3DCULL_CCW: glEnable(GL_CULL_FACE); glCullFace(GL_BACK); break;
            default: glDisable(GL_CULL_FACE); break;
            }
            glCull_ = cull;
        }
    }
    if (dirty_ & DirtyAlphaTest) {
        if (rs[D3DRS_ALPHATESTENABLE]) {
            glEnable(GL_ALPHA_TEST);
            glAlphaFunc(compareFunc(rs[D3DRS_ALPHAFUNC]), float(rs[D3DRS_ALPHAREF] & 0xFF) / 255.0f);
        } else {
            glDisable(GL_ALPHA_TEST);
        }
    }
    if (dirty_ & DirtyShade) glShadeModel(rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT ? GL_FLAT : GL_SMOOTH);
    if (dirty_ & DirtyScissor) applyScissor();
    if (dirty_ & DirtyFog) applyFog();
    if (dirty_ & DirtyLighting) applyLighting();
    applyColorMaterial(); // depends on the vertex format too
    if (dirty_ & DirtyMaterial) applyMaterial();
    if (dirty_ & (DirtyLights | DirtyView | DirtyWorld | DirtyProjection)) applyTransforms();
    if (dirty_ & DirtyStages) applyStages();
    applyTextures(); // contents may have changed through Unlock without any state change
    dirty_ = 0;
}

void GlDevice::applyTransforms() {
    if (dirty_ & DirtyProjection) {
        // Direct3D's clip z runs 0..w: z' = 2z - w. Its pixel centres sit on integer
        // coordinates, half a pixel up and left of OpenGL's: geometry moves just under half
        // a pixel (63/128, so that edges never fall exactly on a centre) right and down, and
        // every pixel then samples what it sampled on the original.
        const float kx = (63.0f / 64.0f) / float(viewport_.width);
        const float ky = (63.0f / 64.0f) / float(viewport_.height);
        const GLfloat fix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, kx, -ky, -1, 1};
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(fix);
        glMultMatrixf(&state_.projection.m[0][0]);
    }
    glMatrixMode(GL_MODELVIEW);
    if (dirty_ & DirtyLights) {
        // Light positions are given in world space: specify them under the view matrix.
        glLoadMatrixf(&state_.view.m[0][0]);
        applyLights();
    }
    if (dirty_ & (DirtyLights | DirtyView | DirtyWorld)) {
        // Eye space is then Direct3D's camera space (left-handed, +z forward).
        glLoadMatrixf(&state_.view.m[0][0]);
        glMultMatrixf(&state_.world.m[0][0]);
    }
}

void GlDevice::applyLights() {
    int slot = 0;
    for (const auto& [index, entry] : state_.lights) {
        if (!entry.enabled) continue;
        if (slot >= maxLights_) break; // more lights than the context offers: the rest are ignored
        const D3DLIGHT9& l = entry.light;
        const GLenum light = GLenum(GL_LIGHT0 + slot);
        glEnable(light);
        const GLfloat ambient[] = {l.Ambient.r, l.Ambient.g, l.Ambient.b, l.Ambient.a};
        const GLfloat diffuse[] = {l.Diffuse.r, l.Diffuse.g, l.Diffuse.b, l.Diffuse.a};
        const GLfloat specular[] = {l.Specular.r, l.Specular.g, l.Specular.b, l.Specular.a};
        glLightfv(light, GL_AMBIENT, ambient);
        glLightfv(light, GL_DIFFUSE, diffuse);
        glLightfv(light, GL_SPECULAR, specular);
        if (l.Type == D3DLIGHT_DIRECTIONAL) {
            const GLfloat toLight[] = {-l.Direction.x, -l.Direction.y, -l.Direction.z, 0.0f};
            glLightfv(light, GL_POSITION, toLight);
            glLightf(light, GL_CONSTANT_ATTENUATION, 1.0f);
            glLightf(light, GL_LINEAR_ATTENUATION, 0.0f);
            glLightf(light, GL_QUADRATIC_ATTENUATION, 0.0f);
            glLightf(light, GL_SPOT_CUTOFF, 180.0f);
        } else {
            const GLfloat position[] = {l.Position.x, l.Position.y, l.Position.z, 1.0f};
            glLightfv(light, GL_POSITION, position);
            glLightf(light, GL_CONSTANT_ATTENUATION, l.Attenuation0);
            glLightf(light, GL_LINEAR_ATTENUATION, l.Attenuation1);
            glLightf(light, GL_QUADRATIC_ATTENUATION, l.Attenuation2);
            if (l.Type == D3DLIGHT_SPOT) {
                const GLfloat direction[] = {l.Direction.x, l.Direction.y, l.Direction.z};
                glLightfv(light, GL_SPOT_DIRECTION, direction);
                glLightf(light, GL_SPOT_CUTOFF, std::clamp(l.Phi * 0.5f * 57.29578f, 0.0f, 90.0f));
                glLightf(light, GL_SPOT_EXPONENT, std::clamp(l.Falloff, 0.0f, 128.0f));
            } else {
                glLightf(light, GL_SPOT_CUTOFF, 180.0f);
            }
        }
        glLightSlots_[std::size_t(slot)] = int(index) + 1;
        ++slot;
    }
    for (int s = slot; s < maxLights_; ++s) {
        if (glLightSlots_[std::size_t(s)] == 0) continue;
        glDisable(GLenum(GL_LIGHT0 + s));
        glLightSlots_[std::size_t(s)] = 0;
    }
}

void GlDevice::applyLighting() {
    const auto& rs = state_.renderStates;
    if (rs[D3DRS_LIGHTING]) glEnable(GL_LIGHTING);
    else glDisable(GL_LIGHTING);
    float ambient[4];
    argbToFloats(rs[D3DRS_AMBIENT], ambient);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    if (rs[D3DRS_NORMALIZENORMALS]) glEnable(GL_NORMALIZE);
    else glDisable(GL_NORMALIZE);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, rs[D3DRS_LOCALVIEWER] ? GL_TRUE : GL_FALSE);
    bool specular = rs[D3DRS_SPECULARENABLE] != 0;
    if (specular != glSpecular_) {
        glSpecular_ = specular;
        glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, specular ? GL_SEPARATE_SPECULAR_COLOR : GL_SINGLE_COLOR);
        dirty_ |= DirtyMaterial;
    }
}

void GlDevice::applyColorMaterial() {
    const auto& rs = state_.renderStates;
    // A vertex colour replaces the material colours whose source names it, when the vertex has one.
    int mode = 0;
    if (rs[D3DRS_COLORVERTEX] && (state_.fvf & D3DFVF_DIFFUSE)) {
        bool diffuse = rs[D3DRS_DIFFUSEMATERIALSOURCE] == D3DMCS_COLOR1;
        bool ambient = rs[D3DRS_AMBIENTMATERIALSOURCE] == D3DMCS_COLOR1;
        bool emissive = rs[D3DRS_EMISSIVEMATERIALSOURCE] == D3DMCS_COLOR1;
        if (diffuse && ambient) mode = GL_AMBIENT_AND_DIFFUSE;
        else if (diffuse) mode = GL_DIFFUSE;
        else if (ambient) mode = GL_AMBIENT;
        else if (emissive) mode = GL_EMISSION;
    }
    if (mode == glColorMaterial_) return;
    if (mode) {
        glColorMaterial(GL_FRONT_AND_BACK, GLenum(mode));
        glEnable(GL_COLOR_MATERIAL);
    } else {
        glDisable(GL_COLOR_MATERIAL);
    }
    glColorMaterial_ = mode;
    dirty_ |= DirtyMaterial; // the colours it stopped tracking come from the material again
}

void GlDevice::applyMaterial() {
    const D3DMATERIAL9& m = state_.material;
    const GLfloat ambient[] = {m.Ambient.r, m.Ambient.g, m.Ambient.b, m.Ambient.a};
    const GLfloat diffuse[] = {m.Diffuse.r, m.Diffuse.g, m.Diffuse.b, m.Diffuse.a};
    const GLfloat emissive[] = {m.Emissive.r, m.Emissive.g, m.Emissive.b, m.Emissive.a};
    const GLfloat noSpecular[] = {0, 0, 0, 0};
    const GLfloat specular[] = {m.Specular.r, m.Specular.g, m.Specular.b, m.Specular.a};
    if (glColorMaterial_ != GL_AMBIENT && glColorMaterial_ != GL_AMBIENT_AND_DIFFUSE)
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    if (glColorMaterial_ != GL_DIFFUSE && glColorMaterial_ != GL_AMBIENT_AND_DIFFUSE)
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    if (glColorMaterial_ != GL_EMISSION) glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emissive);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, glSpecular_ ? specular : noSpecular);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(m.Power, 0.0f, 128.0f));
}

void GlDevice::applyFog() {
    const auto& rs = state_.renderStates;
    DWORD mode = rs[D3DRS_FOGTABLEMODE] != D3DFOG_NONE ? rs[D3DRS_FOGTABLEMODE] : rs[D3DRS_FOGVERTEXMODE];
    if (!rs[D3DRS_FOGENABLE] || mode == D3DFOG_NONE) {
        glDisable(GL_FOG);
        return;
    }
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, mode == D3DFOG_EXP ? GL_EXP : mode == D3DFOG_EXP2 ? GL_EXP2 : GL_LINEAR);
    // The fog distance is the eye-plane depth, |z| in the left-handed camera space.
    glFogi(GL_FOG_COORD_SRC, GL_FRAGMENT_DEPTH);
    glFogf(GL_FOG_START, dwordToFloat(rs[D3DRS_FOGSTART]));
    glFogf(GL_FOG_END, dwordToFloat(rs[D3DRS_FOGEND]));
    glFogf(GL_FOG_DENSITY, dwordToFloat(rs[D3DRS_FOGDENSITY]));
    float color[4];
    argbToFloats(rs[D3DRS_FOGCOLOR], color);
    glFogfv(GL_FOG_COLOR, color);
}

// The scissor rectangle is in back-buffer pixels, top left first, and is mapped onto the
// picture as it is rasterised (rounded outwards, so it never cuts a pixel it covers); OpenGL
// counts rows from the bottom.
bool GlDevice::scissorRectangle(int& x, int& y, int& w, int& h) const {
    const RECT& r = state_.scissorRect;
    const int x1 = std::clamp(int(r.left), 0, int(width_)), x2 = std::clamp(int(r.right), 0, int(width_));
    const int y1 = std::clamp(int(r.top), 0, int(height_)), y2 = std::clamp(int(r.bottom), 0, int(height_));
    const PresentRect& v = viewport_;
    const auto down = [](int value, int scale, int size) { return int(std::int64_t(value) * scale / size); };
    const auto up = [](int value, int scale, int size) { return int((std::int64_t(value) * scale + size - 1) / size); };
    const int px1 = v.x + down(x1, v.width, int(width_)), px2 = v.x + up(x2, v.width, int(width_));
    const int py1 = down(y1, v.height, int(height_)), py2 = up(y2, v.height, int(height_));
    x = px1;
    y = v.y + v.height - py2;
    w = std::max(0, px2 - px1);
    h = std::max(0, py2 - py1);
    return x2 > x1 && y2 > y1;
}

void GlDevice::applyScissor() {
    if (!state_.renderStates[D3DRS_SCISSORTESTENABLE]) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    int x = 0, y = 0, w = 0, h = 0;
    scissorRectangle(x, y, w, h);
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, w, h);
}

bool GlDevice::drawChangesNothing() const {
    int x = 0, y = 0, w = 0, h = 0;
    if (state_.renderStates[D3DRS_SCISSORTESTENABLE] && !scissorRectangle(x, y, w, h)) return true;

    // A fade or an additive flash drawn at alpha 0 (the overlays before and after their
    // flash) blends to exactly the colour already there: source times 0 plus the destination
    // times 1. It may still write depth, so only draws without depth writes are skipped.
    const auto& rs = state_.renderStates;
    if (!rs[D3DRS_ALPHABLENDENABLE] || rs[D3DRS_SRCBLEND] != D3DBLEND_SRCALPHA ||
        (rs[D3DRS_DESTBLEND] != D3DBLEND_INVSRCALPHA && rs[D3DRS_DESTBLEND] != D3DBLEND_ONE))
        return false;
    if (rs[D3DRS_ZENABLE] != D3DZB_FALSE && rs[D3DRS_ZWRITEENABLE]) return false;
    if ((rs[D3DRS_TEXTUREFACTOR] >> 24) != 0 || enabledStageCount() != 1) return false;
    const auto& ts = state_.stageStates[0];
    const DWORD arg1 = ts[D3DTSS_ALPHAARG1], arg2 = ts[D3DTSS_ALPHAARG2];
    switch (ts[D3DTSS_ALPHAOP]) {
    case D3DTOP_MODULATE: return arg1 == D3DTA_TFACTOR || arg2 == D3DTA_TFACTOR;
    case D3DTOP_SELECTARG1: return arg1 == D3DTA_TFACTOR;
    case D3DTOP_SELECTARG2: return arg2 == D3DTA_TFACTOR;
    default: return false;
    }
}

int GlDevice::enabledStageCount() const {
    int n = 0;
    while (n < maxUnits_ && state_.stageStates[std::size_t(n)][D3DTSS_COLOROP] != D3DTOP_DISABLE) ++n;
    return n;
}

void GlDevice::applyStages() {
    const int stages = enabledStageCount();
    float factor[4];
    argbToFloats(state_.renderStates[D3DRS_TEXTUREFACTOR], factor);
    for (int u = 0; u < maxUnits_; ++u) {
        const auto& ts = state_.stageStates[std::size_t(u)];
        gl_.glActiveTexture(GLenum(GL_TEXTURE0 + u));
        // A disabled stage disables every later one; a stage without a texture passes the
        // previous colour on.
        bool on = u < stages && state_.textures[std::size_t(u)] != nullptr;
        if (!on) {
            glDisable(GL_TEXTURE_2D);
            glDisable(GL_TEXTURE_GEN_S);
            glDisable(GL_TEXTURE_GEN_T);
            glDisable(GL_TEXTURE_GEN_R);
            unitCoordSets_[std::size_t(u)] = -1;
            continue;
        }
        glEnable(GL_TEXTURE_2D);
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, factor); // one global texture factor
        applyCombiner(ts[D3DTSS_COLOROP], ts[D3DTSS_COLORARG1], ts[D3DTSS_COLORARG2], false);
        applyCombiner(ts[D3DTSS_ALPHAOP], ts[D3DTSS_ALPHAARG1], ts[D3DTSS_ALPHAARG2], true);

        DWORD generate = ts[D3DTSS_TEXCOORDINDEX] & 0xFFFF0000u;
        GLint texgen = 0;
        if (generate == D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR) texgen = GL_REFLECTION_MAP;
        else if (generate == D3DTSS_TCI_CAMERASPACENORMAL) texgen = GL_NORMAL_MAP;
        else if (generate == D3DTSS_TCI_CAMERASPACEPOSITION) texgen = GL_EYE_LINEAR;
        if (texgen) {
            glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, texgen);
            glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, texgen);
            glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, texgen);
            glEnable(GL_TEXTURE_GEN_S);
            glEnable(GL_TEXTURE_GEN_T);
            glEnable(GL_TEXTURE_GEN_R);
            unitCoordSets_[std::size_t(u)] = -1;
        } else {
            glDisable(GL_TEXTURE_GEN_S);
            glDisable(GL_TEXTURE_GEN_T);
            glDisable(GL_TEXTURE_GEN_R);
            unitCoordSets_[std::size_t(u)] = int(ts[D3DTSS_TEXCOORDINDEX] & 0xFFFFu);
        }
    }
    gl_.glActiveTexture(GL_TEXTURE0);
    glStages_ = stages;
}

void GlDevice::uploadTexture(MemoryTexture& texture) {
    const bool fresh = texture.glName == 0;
    if (fresh) {
        GLuint name = 0;
        glGenTextures(1, &name);
        texture.glName = name;
        texture.glParams = {};
    }
    glBindTexture(GL_TEXTURE_2D, texture.glName);
    const GLint internal = texture.format() == D3DFMT_X8R8G8B8 ? GL_RGB8 : GL_RGBA8;
    const UINT levels = texture.GetLevelCount();
    for (UINT l = 0; l < levels; ++l) {
        // D3DCOLOR words in memory are B, G, R, A bytes; rows top first address v = 0 at the top.
        if (fresh)
            glTexImage2D(GL_TEXTURE_2D, GLint(l), internal, GLsizei(texture.width(l)), GLsizei(texture.height(l)), 0,
                         GL_BGRA, GL_UNSIGNED_BYTE, texture.pixels(l));
        else
            glTexSubImage2D(GL_TEXTURE_2D, GLint(l), 0, 0, GLsizei(texture.width(l)), GLsizei(texture.height(l)),
                            GL_BGRA, GL_UNSIGNED_BYTE, texture.pixels(l));
    }
    if (fresh) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(levels - 1));
    texture.uploadedVersion = texture.version;
    // The driver keeps its own copy: ours would only be read again by a lock, which reads it back.
    if (texture.pool() == D3DPOOL_MANAGED) texture.dropTexels();
}

bool GlDevice::readBackTexels(MemoryTexture& texture) {
    if (!texture.glName || texture.uploadedVersion != texture.version || !context_) return false;
    makeCurrent();
    gl_.glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture.glName);
    glBoundTextures_[0] = texture.glName;
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // X8R8G8B8 texels come back with alpha 255, as they were made.
    for (UINT l = 0; l < texture.GetLevelCount(); ++l)
        glGetTexImage(GL_TEXTURE_2D, GLint(l), GL_BGRA, GL_UNSIGNED_BYTE, texture.levelTexels(l));
    return true;
}

void GlDevice::applyTextures() {
    const int stages = std::min(enabledStageCount(), maxUnits_);
    bool switched = false;
    for (int u = 0; u < stages; ++u) {
        auto* texture = dynamic_cast<MemoryTexture*>(state_.textures[std::size_t(u)]);
        if (!texture) continue;
        bool stale = texture->uploadedVersion != texture->version || texture->glName == 0;
        const auto& ss = state_.samplerStates[std::size_t(u)];
        const std::array<int, 4> params = {int(addressMode(ss[D3DSAMP_ADDRESSU])), int(addressMode(ss[D3DSAMP_ADDRESSV])),
                                           int(ss[D3DSAMP_MAGFILTER] == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST),
                                           int(minFilter(ss[D3DSAMP_MINFILTER], ss[D3DSAMP_MIPFILTER]))};
        // Texels read back by a lock go again once the driver's copy is known to be current.
        if (!stale && texture->pool() == D3DPOOL_MANAGED) texture->dropTexels();
        if (!stale && glBoundTextures_[std::size_t(u)] == texture->glName && texture->glParams == params) continue;
        gl_.glActiveTexture(GLenum(GL_TEXTURE0 + u));
        switched = true;
        if (stale) uploadTexture(*texture);
        else glBindTexture(GL_TEXTURE_2D, texture->glName);
        glBoundTextures_[std::size_t(u)] = texture->glName;
        // Sampler settings belong to the stage here but to the texture object in OpenGL:
        // send them when the texture is bound to a stage that wants others.
        if (texture->glParams != params) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, params[0]);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, params[1]);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, params[2]);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, params[3]);
            texture->glParams = params;
        }
    }
    if (switched) gl_.glActiveTexture(GL_TEXTURE0);
}

void GlDevice::uploadBuffer(DeviceObject& object, unsigned target, const std::uint8_t* data, UINT size) {
    if (object.glName == 0) {
        GLuint name = 0;
        gl_.glGenBuffers(1, &name);
        object.glName = name;
    }
    gl_.glBindBuffer(target, object.glName);
    gl_.glBufferData(target, GLsizeiptr(size), data, GL_STATIC_DRAW);
    object.uploadedVersion = object.version;
}

bool GlDevice::bindVertexStream(INT baseVertex) {
    auto* vb = dynamic_cast<MemoryVertexBuffer*>(state_.stream.buffer);
    const DWORD fvf = state_.fvf;
    if (!vb || !(fvf & D3DFVF_XYZ)) return false;
    const UINT stride = state_.stream.stride ? state_.stream.stride : fvfStride(fvf);
    const std::intptr_t offset = std::intptr_t(state_.stream.offset) + std::intptr_t(baseVertex) * std::intptr_t(stride);
    if (offset < 0) return false;

    StreamBinding wanted;
    wanted.buffer = vb;
    wanted.version = vb->version;
    wanted.fvf = fvf;
    wanted.stride = stride;
    wanted.offset = offset;
    wanted.coordSets = unitCoordSets_;
    if (vb->glName != 0 && vb->uploadedVersion == vb->version && wanted == glStream_) return true;

    if (vb->uploadedVersion != vb->version || vb->glName == 0)
        uploadBuffer(*vb, GL_ARRAY_BUFFER, vb->storage().data(), vb->storage().size());
    else
        gl_.glBindBuffer(GL_ARRAY_BUFFER, vb->glName);

    auto at = [&](std::intptr_t field) { return reinterpret_cast<const void*>(offset + field); };
    std::intptr_t field = 12;
    glVertexPointer(3, GL_FLOAT, GLsizei(stride), at(0));
    if (fvf & D3DFVF_NORMAL) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, GLsizei(stride), at(field));
        field += 12;
    } else {
        glDisableClientState(GL_NORMAL_ARRAY);
        glNormal3f(0.0f, 0.0f, 0.0f); // no normal: only ambient and emissive light reach it
    }
    if (fvf & D3DFVF_DIFFUSE) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, GLsizei(stride), at(field));
        field += 4;
    } else {
        glDisableClientState(GL_COLOR_ARRAY);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f); // no colour: white
    }
    if (fvf & D3DFVF_SPECULAR) field += 4;
    const int sets = int((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    for (int u = 0; u < maxUnits_; ++u) {
        gl_.glClientActiveTexture(GLenum(GL_TEXTURE0 + u));
        int set = unitCoordSets_[std::size_t(u)];
        if (set >= 0 && set < sets) {
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, GLsizei(stride), at(field + 8 * set));
        } else {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
    }
    gl_.glClientActiveTexture(GL_TEXTURE0);
    glStream_ = wanted;
    return true;
}

// --- drawing ------------------------------------------------------------------------------

HRESULT GlDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    if (primitiveCount == 0) return D3D_OK;
    makeCurrent();
    GLsizei count = 0;
    GLenum mode = primitiveMode(type, primitiveCount, count);
    if (count <= 0) return D3DERR_INVALIDCALL;
    auto* vb = dynamic_cast<MemoryVertexBuffer*>(state_.stream.buffer);
    if (!vb) return D3DERR_INVALIDCALL;
    const UINT stride = state_.stream.stride ? state_.stream.stride : fvfStride(state_.fvf);
    // Every vertex read must lie inside the buffer.
    const std::uint64_t end = std::uint64_t(state_.stream.offset) + (std::uint64_t(startVertex) + UINT(count)) * stride;
    if (stride < fvfStride(state_.fvf) || end > vb->storage().size() || !(state_.fvf & D3DFVF_XYZ))
        return D3DERR_INVALIDCALL;
    if (rehearsal_ || drawChangesNothing()) return D3D_OK;
    DrawCall call;
    call.mode = mode;
    call.count = count;
    call.firstVertex = GLint(startVertex);
    return submit(call);
}

HRESULT GlDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                       UINT numVertices, UINT startIndex, UINT primitiveCount) {
    if (primitiveCount == 0) return D3D_OK;
    makeCurrent();
    GLsizei count = 0;
    GLenum mode = primitiveMode(type, primitiveCount, count);
    auto* ib = dynamic_cast<MemoryIndexBuffer*>(state_.indices);
    auto* vb = dynamic_cast<MemoryVertexBuffer*>(state_.stream.buffer);
    if (count <= 0 || !ib || !vb) return D3DERR_INVALIDCALL;
    const UINT indexSize = ib->format() == D3DFMT_INDEX32 ? 4 : 2;
    if ((std::uint64_t(startIndex) + UINT(count)) * indexSize > ib->storage().size()) return D3DERR_INVALIDCALL;

    // Indices come from data files: check that every index drawn stays inside the vertex
    // buffer, so a hostile mesh cannot make the driver read past it.
    const UINT stride = state_.stream.stride ? state_.stream.stride : fvfStride(state_.fvf);
    if (stride < fvfStride(state_.fvf) || baseVertexIndex < 0) return D3DERR_INVALIDCALL;
    MemoryIndexBuffer::Range& range = ib->lastRange;
    if (range.version != ib->version || range.start != startIndex || range.count != UINT(count)) {
        std::uint32_t lowest = 0xFFFFFFFFu, highest = 0;
        const std::uint8_t* bytes = ib->storage().data() + std::size_t(startIndex) * indexSize;
        for (GLsizei i = 0; i < count; ++i) {
            std::uint32_t index;
            if (indexSize == 2) {
                std::uint16_t v;
                std::memcpy(&v, bytes + std::size_t(i) * 2, 2);
                index = v;
            } else {
                std::memcpy(&index, bytes + std::size_t(i) * 4, 4);
            }
            lowest = std::min(lowest, index);
            highest = std::max(highest, index);
        }
        range = {ib->version, startIndex, UINT(count), lowest, highest};
    }
    const std::uint32_t lowest = range.lowest, highest = range.highest;
    const std::uint64_t end =
        std::uint64_t(state_.stream.offset) + (std::uint64_t(baseVertexIndex) + highest + 1) * stride;
    if (end > vb->storage().size()) return D3DERR_INVALIDCALL;
    (void)minVertexIndex;
    (void)numVertices; // the range hint is recomputed from the indices themselves

    if (rehearsal_ || drawChangesNothing()) return D3D_OK;
    DrawCall call;
    call.indexed = true;
    call.mode = mode;
    call.count = count;
    call.baseVertex = baseVertexIndex;
    call.lowest = lowest;
    call.highest = highest;
    call.indexType = indexSize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
    call.indexOffset = std::uintptr_t(startIndex) * indexSize;
    return submit(call);
}

HRESULT GlDevice::issue(const DrawCall& call) {
    flushStates();
    if (!bindVertexStream(call.baseVertex)) return D3DERR_INVALIDCALL;
    if (!call.indexed) {
        glDrawArrays(call.mode, call.firstVertex, call.count);
        return D3D_OK;
    }
    auto* ib = dynamic_cast<MemoryIndexBuffer*>(state_.indices);
    if (ib->uploadedVersion != ib->version || ib->glName == 0)
        uploadBuffer(*ib, GL_ELEMENT_ARRAY_BUFFER, ib->storage().data(), ib->storage().size());
    else
        gl_.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib->glName);
    gl_.glDrawRangeElements(call.mode, call.lowest, call.highest, call.count, call.indexType,
                            reinterpret_cast<const void*>(call.indexOffset));
    return D3D_OK;
}

// --- held draws ---------------------------------------------------------------------------

bool GlDevice::writesWithoutReading() const {
    const auto& rs = state_.renderStates;
    return !rs[D3DRS_ALPHABLENDENABLE] || (rs[D3DRS_SRCBLEND] == D3DBLEND_ONE && rs[D3DRS_DESTBLEND] == D3DBLEND_ZERO);
}

bool GlDevice::holdsBack() const {
    const auto& rs = state_.renderStates;
    const bool writesDepth = rs[D3DRS_ZENABLE] != D3DZB_FALSE && rs[D3DRS_ZWRITEENABLE];
    // Only opaque draws: holding costs every state once more, which pays where later
    // opaque draws cover a backdrop, not for effects blended over the picture.
    return holding_ && !writesDepth && writesWithoutReading();
}

HRESULT GlDevice::submit(const DrawCall& call) {
    if (held_) {
        if (writesWithoutReading()) {
            drawMarked(call);
            return D3D_OK;
        }
        drawHeld();
    }
    // A draw whose checks pass binds its vertex stream (issue's only failure) whenever it is made.
    if (holdsBack()) {
        hold(call);
        return D3D_OK;
    }
    return issue(call);
}

void GlDevice::heldReferences(const DeviceState& state, bool add) {
    const auto change = [add](auto* object) {
        if (object == nullptr) return;
        if (add) object->AddRef();
        else object->Release();
    };
    for (IDirect3DBaseTexture9* texture : state.textures) change(texture);
    change(state.stream.buffer);
    change(state.indices);
}

void GlDevice::hold(const DrawCall& call) {
    held_ = HeldDraw{state_, call};
    heldMark_ = 0;
    heldReferences(held_->state, true);
}

void GlDevice::setStencilMode(int mode) {
    if (mode == glStencil_) return;
    if (mode == 0) {
        glDisable(GL_STENCIL_TEST);
    } else {
        glEnable(GL_STENCIL_TEST);
        glStencilMask(0xFF);
        if (mode == 1) {
            glStencilFunc(GL_ALWAYS, GLint(heldMark_), 0xFF);
            glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        } else {
            glStencilFunc(GL_NOTEQUAL, GLint(heldMark_), 0xFF);
            glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        }
    }
    glStencil_ = mode;
}

void GlDevice::drawMarked(const DrawCall& call) {
    if (heldMark_ == 0) {
        // A value no pixel holds yet; when none is left, the buffer starts again from 0.
        if (stencilHigh_ >= 255) {
            setStencilMode(0);
            glDisable(GL_SCISSOR_TEST);
            dirty_ |= DirtyScissor;
            glStencilMask(0xFF);
            glClearStencil(0);
            glClear(GL_STENCIL_BUFFER_BIT);
            stencilHigh_ = 0;
        }
        heldMark_ = ++stencilHigh_;
        glStencil_ = -1; // the reference value changed
    }
    setStencilMode(1);
    issue(call);
    ++madeAhead_;
}

void GlDevice::drawHeld() {
    if (!held_) return;
    HeldDraw held = std::move(*held_);
    held_.reset();
    makeCurrent();
    setStencilMode(heldMark_ != 0 ? 2 : 0);
    std::swap(state_, held.state);
    dirty_ = DirtyAll;
    issue(held.call);
    std::swap(state_, held.state);
    dirty_ = DirtyAll;
    setStencilMode(0);
    heldMark_ = 0;
    heldReferences(held.state, false);
}

void GlDevice::objectUsed(DeviceObject* object, const char* method, std::initializer_list<std::uint32_t>) {
    // The held draw reads its buffers and textures as they are now.
    if (!held_ || std::strncmp(method, "Lock", 4) != 0) return;
    const DeviceState& s = held_->state;
    bool read = dynamic_cast<DeviceObject*>(s.stream.buffer) == object || dynamic_cast<DeviceObject*>(s.indices) == object;
    for (IDirect3DBaseTexture9* texture : s.textures) read = read || (texture && dynamic_cast<DeviceObject*>(texture) == object);
    if (read) drawHeld();
}
