#include "platform/gfx/StateBlock.h"

#include "platform/gfx/DeviceBase.h"

StateBlock::StateBlock(ObjectOwner* owner, DeviceBase* device) : DeviceObject(owner, DeviceObject::Kind::StateBlock, static_cast<IDirect3DStateBlock9*>(this)), device_(device) {}

StateBlock::~StateBlock() {
    for (Entry& e : entries_)
        if (e.texture) e.texture->Release();
}

void StateBlock::addRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    entries_.push_back({Setting::RenderState, state, 0, value, nullptr});
}

void StateBlock::addStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    entries_.push_back({Setting::StageState, stage, type, value, nullptr});
}

void StateBlock::addSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    entries_.push_back({Setting::SamplerState, sampler, type, value, nullptr});
}

void StateBlock::addTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    if (texture) texture->AddRef();
    entries_.push_back({Setting::Texture, stage, 0, 0, texture});
}

void StateBlock::addTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX& matrix) {
    matrices_.push_back(matrix);
    entries_.push_back({Setting::Transform, state, 0, DWORD(matrices_.size() - 1), nullptr});
}

void StateBlock::addMaterial(const D3DMATERIAL9& material) {
    materials_.push_back(material);
    entries_.push_back({Setting::Material, 0, 0, DWORD(materials_.size() - 1), nullptr});
}

void StateBlock::addLight(DWORD index, const D3DLIGHT9& light) {
    lights_.push_back(light);
    entries_.push_back({Setting::Light, index, 0, DWORD(lights_.size() - 1), nullptr});
}

void StateBlock::addLightEnable(DWORD index, BOOL enable) {
    entries_.push_back({Setting::LightEnable, index, 0, DWORD(enable != 0), nullptr});
}

void StateBlock::addFvf(DWORD fvf) { entries_.push_back({Setting::Fvf, 0, 0, fvf, nullptr}); }

HRESULT StateBlock::Apply() {
    used("Apply", {});
    if (!device_) return D3DERR_INVALIDCALL;
    device_->applyStateBlock(*this);
    return D3D_OK;
}

HRESULT StateBlock::Capture() {
    used("Capture", {});
    if (!device_) return D3DERR_INVALIDCALL;
    device_->captureStateBlock(*this, entries_, matrices_, materials_, lights_);
    return D3D_OK;
}
