#pragma once

#include <vector>

#include "platform/gfx/Resources.h"
#include "platform/gfx/StateSink.h"

class StateBlock;
struct DeviceState;

// What a state block needs of the device that made it.
class StateBlockHost {
public:
    // Where the states of `block` go when it is applied now: the device itself or, while
    // another block is being recorded, that block. Null while `block` itself is recorded.
    virtual StateSink* applyTarget(const StateBlock& block) = 0;
    // The values Capture takes.
    virtual const DeviceState& state() const = 0;

protected:
    ~StateBlockHost() = default;
};

// The states set between BeginStateBlock and EndStateBlock, in the order they were set: while
// recording, the device sends its Set calls here instead of applying them. Apply sets exactly
// those again; textures it names are held until the block dies.
class StateBlock final : public RefCounted<IDirect3DStateBlock9>, public DeviceObject, public StateSink {
public:
    StateBlock(ObjectOwner* owner, StateBlockHost* host);
    ~StateBlock() override;

    HRESULT Apply() override;
    HRESULT Capture() override;

    // Recording: each call appends one entry.
    void renderState(D3DRENDERSTATETYPE state, DWORD value) override;
    void stageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    void samplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    void texture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    void transform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX& matrix) override;
    void material(const D3DMATERIAL9& material) override;
    void light(DWORD index, const D3DLIGHT9& light) override;
    void lightEnable(DWORD index, BOOL enable) override;
    void fvf(DWORD fvf) override;

    // Sends every recorded state to sink, in the order recorded.
    void replay(StateSink& sink) const;

    // Called by the device when it dies first: Apply and Capture then fail instead of touching it.
    void forgetHost() { host_ = nullptr; }

private:
    enum class Setting { RenderState, StageState, SamplerState, Texture, Transform, Material, Light, LightEnable, Fvf };
    struct Entry {
        Setting kind;
        DWORD index = 0;  // state, stage, sampler, transform or light index
        DWORD type = 0;   // stage or sampler state type
        DWORD value = 0;  // the value, or where the payload sits in the arrays below
        IDirect3DBaseTexture9* texture = nullptr;
    };

    void captureFrom(const DeviceState& now);

    StateBlockHost* host_;
    std::vector<Entry> entries_;
    std::vector<D3DMATRIX> matrices_;
    std::vector<D3DMATERIAL9> materials_;
    std::vector<D3DLIGHT9> lights_;
};
