#pragma once

#include "platform/gfx/d3d9.h"

// Where a state goes once its arguments are checked: the device sets it now, a state block
// being recorded keeps it. Every state a block can hold has one method here, so a new one
// is added in one place and the compiler names each side that has yet to take it.
class StateSink {
public:
    virtual void renderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual void stageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
    virtual void samplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
    virtual void texture(DWORD stage, IDirect3DBaseTexture9* texture) = 0;
    virtual void transform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX& matrix) = 0;
    virtual void material(const D3DMATERIAL9& material) = 0;
    virtual void light(DWORD index, const D3DLIGHT9& light) = 0;
    virtual void lightEnable(DWORD index, BOOL enable) = 0;
    virtual void fvf(DWORD fvf) = 0;

protected:
    ~StateSink() = default;
};
