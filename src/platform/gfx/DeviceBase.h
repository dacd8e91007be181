#pragma once

#include <cstdint>
#include <unordered_set>

#include "platform/gfx/DeviceState.h"
#include "platform/gfx/Resources.h"
#include "platform/gfx/StateBlock.h"

// What every device of this stand-in shares: reference counting, the state it holds, state
// block recording and replay, and the objects it creates (managed-pool buffers and textures
// kept in memory). Subclasses draw (GlDevice) or record (RecordingDevice); a subclass learns
// which states changed since its last draw from the dirty bits.
//
// A Set call checks its arguments and hands the state to a StateSink: the device itself
// (setting it now) or, between BeginStateBlock and EndStateBlock, the block being recorded.
class DeviceBase : public IDirect3DDevice9, public ObjectOwner, private StateSink, private StateBlockHost {
public:
    // Groups of state; a bit is set when a state of the group changes.
    enum Dirty : std::uint32_t {
        DirtyBlend = 1u << 0,
        DirtyDepth = 1u << 1,
        DirtyCull = 1u << 2,
        DirtyLighting = 1u << 3, // lighting switch, ambient, colour sources, normalisation, specular
        DirtyFog = 1u << 4,
        DirtyStages = 1u << 5,   // stage operations, arguments, texture factor, coordinate sources
        DirtyTextures = 1u << 6, // bound textures and sampler states
        DirtyWorld = 1u << 7,
        DirtyView = 1u << 8,
        DirtyProjection = 1u << 9,
        DirtyMaterial = 1u << 10,
        DirtyLights = 1u << 11,
        DirtyAlphaTest = 1u << 12,
        DirtyShade = 1u << 13,
        DirtyScissor = 1u << 14, // scissor switch and rectangle
        DirtyAll = 0xFFFFFFFFu,
    };

    DeviceBase();
    ~DeviceBase() override;

    DWORD AddRef() override;
    DWORD Release() override;

    HRESULT TestCooperativeLevel() override { return D3D_OK; }

    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT GetMaterial(D3DMATERIAL9* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
    HRESULT GetLight(DWORD index, D3DLIGHT9* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override;

    HRESULT BeginStateBlock() override;
    HRESULT EndStateBlock(IDirect3DStateBlock9** block) override;

    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** buffer, HANDLE* sharedHandle) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** buffer, HANDLE* sharedHandle) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* sharedHandle) override;

    HRESULT SetFVF(DWORD fvf) override;
    HRESULT GetFVF(DWORD* fvf) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offsetInBytes, UINT stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* indices) override;
    // Not recorded by state blocks: the show sets it around single draws.
    HRESULT SetScissorRect(const RECT* rect) override;
    HRESULT GetScissorRect(RECT* rect) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;

    const DeviceState& state() const override { return state_; }
    bool isRecording() const { return recording_ != nullptr; }

    void objectDestroyed(DeviceObject* object) override;

    // Bytes per vertex of a flexible vertex format (position, normal, colours, 2D coordinates).
    static UINT fvfStride(DWORD fvf);

protected:
    // Called before an object's memory goes away (free its GPU copy here).
    virtual void releaseObject(DeviceObject*) {}
    // Subclasses whose destructor frees GPU copies call this first, while they still can.
    void releaseAllObjects();

    DeviceState state_;
    std::uint32_t dirty_ = DirtyAll;
    // The back buffer's size (the show's own until a subclass knows better).
    UINT backBufferWidth_ = 800;
    UINT backBufferHeight_ = 600;
    std::unordered_set<DeviceObject*> objects_;

private:
    // Setting a state now: it is stored, and its group marked dirty when the value changed.
    void renderState(D3DRENDERSTATETYPE state, DWORD value) override;
    void stageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    void samplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    void texture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    void transform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX& matrix) override;
    void material(const D3DMATERIAL9& material) override;
    void light(DWORD index, const D3DLIGHT9& light) override;
    void lightEnable(DWORD index, BOOL enable) override;
    void fvf(DWORD fvf) override;

    // Where a Set call's state goes: the block being recorded, or the device.
    StateSink& sink();
    StateSink* applyTarget(const StateBlock& block) override;

    DWORD refs_ = 1;
    StateBlock* recording_ = nullptr;
};
