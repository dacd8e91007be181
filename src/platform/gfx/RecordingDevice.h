#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/gfx/DeviceBase.h"

// A device that draws nothing and records every call made on it and on the objects it
// created, with its arguments, as text and as values; it keeps the state those calls imply
// (state()) and a snapshot of that state at every draw. Its buffers, textures and state
// blocks behave like the real device's: Lock hands out memory that keeps what was written,
// Apply sets exactly the recorded states. Objects are named in creation order: vb1, ib1,
// tex1, sb1 ...; a null pointer is "null".
//
// Text forms, e.g.:
//   SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE)
//   SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE)
//   SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP)
//   SetTexture(0, tex1)          SetTransform(D3DTS_WORLD, ...)     SetMaterial(...)
//   CreateVertexBuffer(96, 0, 0x142, D3DPOOL_MANAGED) -> vb1       vb1.Lock(0, 0, 0)   vb1.Unlock()
//   SetStreamSource(0, vb1, 0, 24)     DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2)
//   BeginStateBlock()   EndStateBlock() -> sb1   sb1.Apply()   tex1.GetLevelDesc(0)
//   Clear(0, 0x7, 0x00000000, 1.0, 0)   BeginScene()   EndScene()   Present()
class RecordingDevice final : public DeviceBase {
public:
    struct Call {
        std::string method;                // "SetRenderState", "vb1.Lock", ...
        std::vector<std::uint32_t> args;   // integer arguments in order (objects by their number, null 0)
        std::string text;                  // the call as one line, names spelled out
        D3DMATRIX matrix;                  // SetTransform
        D3DMATERIAL9 material;             // SetMaterial
        D3DLIGHT9 light;                   // SetLight
    };
    struct Draw {
        Call call;
        DeviceState state; // everything set when the draw was made (object pointers for comparison only)
    };
    // Failures to force, for tests of the callers' error paths.
    struct Faults {
        bool createVertexBuffer = false;
        bool createIndexBuffer = false;
        bool createTexture = false;
        bool lock = false;          // Lock and LockRect of objects created from now on
        bool presentDeviceLost = false;
    };

    RecordingDevice() = default;
    ~RecordingDevice() override = default;

    const std::vector<Call>& calls() const { return calls_; }
    std::vector<std::string> texts() const;
    const std::vector<Draw>& draws() const { return draws_; }
    // Calls whose method is exactly this name ("SetRenderState", "vb1.Lock").
    std::vector<Call> callsOf(const std::string& method) const;
    // Forgets the log and the draws; states and objects stay.
    void clearLog();
    // "tex2", "vb1", "null", or "?" for a pointer this device never made.
    std::string nameOf(const void* object) const;

    int scenesBegun() const { return scenesBegun_; }
    int presents() const { return presents_; }
    bool inScene() const { return inScene_; }
    // Objects created and not yet destroyed.
    std::size_t liveObjects() const { return objects_.size(); }

    Faults faults;

    // --- IDirect3DDevice9 ---
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT EvictManagedResources() override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD rectCount, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindow, const RGNDATA* dirtyRegion) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT BeginStateBlock() override;
    HRESULT EndStateBlock(IDirect3DStateBlock9** block) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                               HANDLE* sharedHandle) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** buffer, HANDLE* sharedHandle) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* sharedHandle) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offsetInBytes, UINT stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* indices) override;
    HRESULT SetScissorRect(const RECT* rect) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex, UINT numVertices,
                                 UINT startIndex, UINT primitiveCount) override;

    void objectUsed(DeviceObject* object, const char* method, std::initializer_list<std::uint32_t> args) override;

private:
    Call& log(std::string method, std::vector<std::uint32_t> args, std::string text);
    std::uint32_t numberOf(const void* object) const;
    void name(const void* object, const char* prefix, int& counter);
    void releaseObject(DeviceObject* object) override;

    std::vector<Call> calls_;
    std::vector<Draw> draws_;
    std::map<const void*, std::pair<std::string, std::uint32_t>> names_;
    int vertexBuffers_ = 0, indexBuffers_ = 0, textures_ = 0, stateBlocks_ = 0;
    int scenesBegun_ = 0;
    int presents_ = 0;
    bool inScene_ = false;
};
