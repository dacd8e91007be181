#pragma once

#include <vector>

#include "platform/gfx/Resources.h"

class DeviceBase;

// The states set between BeginStateBlock and EndStateBlock, in the order they were set.
// Apply sets exactly those again; textures it names are held until the block dies.
class StateBlock final : public RefCounted<IDirect3DStateBlock9>, public DeviceObject {
public:
    enum class Setting { RenderState, StageState, SamplerState, Texture, Transform, Material, Light, LightEnable, Fvf };
    struct Entry {
        Setting kind;
        DWORD index = 0;  // state, stage, sampler, transform or light index
        DWORD type = 0;   // stage or sampler state type
        DWORD value = 0;  // the value, or where the payload sits in the arrays below
        IDirect3DBaseTexture9* texture = nullptr;
    };

    StateBlock(ObjectOwner* owner, DeviceBase* device);
    ~StateBlock() override;

    HRESULT Apply() override;
    HRESULT Capture() override;

    void addRenderState(D3DRENDERSTATETYPE state, DWORD value);
    void addStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value);
    void addSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value);
    void addTexture(DWORD stage, IDirect3DBaseTexture9* texture);
    void addTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX& matrix);
    void addMaterial(const D3DMATERIAL9& material);
    void addLight(DWORD index, const D3DLIGHT9& light);
    void addLightEnable(DWORD index, BOOL enable);
    void addFvf(DWORD fvf);

    const std::vector<Entry>& entries() const { return entries_; }
    const std::vector<D3DMATRIX>& matrices() const { return matrices_; }
    const std::vector<D3DMATERIAL9>& materials() const { return materials_; }
    const std::vector<D3DLIGHT9>& lights() const { return lights_; }

    // Called by the device when it dies first: Apply then fails instead of touching it.
    void forgetDevice() { device_ = nullptr; }

private:
    DeviceBase* device_;
    std::vector<Entry> entries_;
    std::vector<D3DMATRIX> matrices_;
    std::vector<D3DMATERIAL9> materials_;
    std::vector<D3DLIGHT9> lights_;
};
