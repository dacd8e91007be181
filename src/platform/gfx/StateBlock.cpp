/*
 * Records device settings as a list of entries in the order they were set, with matrices,
 * materials and lights kept in side arrays that an entry points into by index. Apply replays that
 * list into whatever sink the host names. Capture rewrites each entry's value from the host's
 * current state without adding or removing entries. The block holds one reference on every texture
 * an entry names, and gives it back when it dies or when Capture replaces it.
 */
#include "platform/gfx/StateBlock.h"

#include "platform/gfx/DeviceState.h"

StateBlock::StateBlock(ObjectOwner* owner, StateBlockHost* host)
    : DeviceObject(owner, DeviceObject::Kind::StateBlock, static_cast<IDirect3DStateBlock9*>(this)), host_(host) {}

// Gives back the reference taken in texture() or captureFrom for each entry that names a texture;
// an entry with a null texture holds none.
StateBlock::~StateBlock() {
    for (Entry& e : entries_)
        if (e.texture) e.texture->Release();
}

void StateBlock::renderState(D3DRENDERSTATETYPE state, DWORD value) {
    entries_.push_back({Setting::RenderState, state, 0, value, nullptr});
}

void StateBlock::stageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    entries_.push_back({Setting::StageState, stage, type, value, nullptr});
}

void StateBlock::samplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    entries_.push_back({Setting::SamplerState, sampler, type, value, nullptr});
}

// The reference keeps the texture alive until replay even if the caller releases it meanwhile; a
// null texture is recorded as is, so Apply clears that stage.
void StateBlock::texture(DWORD stage, IDirect3DBaseTexture9* texture) {
    if (texture) texture->AddRef();
    entries_.push_back({Setting::Texture, stage, 0, 0, texture});
}

void StateBlock::transform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX& matrix) {
    matrices_.push_back(matrix);
    // value is the matrix's slot: the third transform recorded gets value 2 and sits in
    // matrices_[2], so every entry stays the same size whatever its payload.
    entries_.push_back({Setting::Transform, state, 0, DWORD(matrices_.size() - 1), nullptr});
}

void StateBlock::material(const D3DMATERIAL9& material) {
    materials_.push_back(material);
    entries_.push_back({Setting::Material, 0, 0, DWORD(materials_.size() - 1), nullptr});
}

void StateBlock::light(DWORD index, const D3DLIGHT9& light) {
    lights_.push_back(light);
    entries_.push_back({Setting::Light, index, 0, DWORD(lights_.size() - 1), nullptr});
}

void StateBlock::lightEnable(DWORD index, BOOL enable) {
    entries_.push_back({Setting::LightEnable, index, 0, DWORD(enable != 0), nullptr});
}

void StateBlock::fvf(DWORD fvf) { entries_.push_back({Setting::Fvf, 0, 0, fvf, nullptr}); }

void StateBlock::replay(StateSink& sink) const {
    for (const Entry& e : entries_) {
        switch (e.kind) {
        case Setting::RenderState: sink.renderState(D3DRENDERSTATETYPE(e.index), e.value); break;
        case Setting::StageState: sink.stageState(e.index, D3DTEXTURESTAGESTATETYPE(e.type), e.value); break;
        case Setting::SamplerState: sink.samplerState(e.index, D3DSAMPLERSTATETYPE(e.type), e.value); break;
        case Setting::Texture: sink.texture(e.index, e.texture); break;
        case Setting::Transform: sink.transform(D3DTRANSFORMSTATETYPE(e.index), matrices_[e.value]); break;
        case Setting::Material: sink.material(materials_[e.value]); break;
        case Setting::Light: sink.light(e.index, lights_[e.value]); break;
        case Setting::LightEnable: sink.lightEnable(e.index, BOOL(e.value)); break;
        case Setting::Fvf: sink.fvf(e.value); break;
        }
    }
}

// Only values change: the kinds, indices and payload slots set while recording stay, so a block
// captures exactly the states it recorded.
void StateBlock::captureFrom(const DeviceState& now) {
    for (Entry& e : entries_) {
        switch (e.kind) {
        case Setting::RenderState: e.value = now.renderStates[e.index]; break;
        case Setting::StageState: e.value = now.stageStates[e.index][e.type]; break;
        case Setting::SamplerState: e.value = now.samplerStates[e.index][e.type]; break;
        case Setting::Texture: {
            IDirect3DBaseTexture9* current = now.textures[e.index];
            // AddRef comes before Release because, when the stage still holds the same texture,
            // releasing first could drop its count to zero if the block held the last reference.
            if (current) current->AddRef();
            if (e.texture) e.texture->Release();
            e.texture = current;
            break;
        }
        case Setting::Transform: matrices_[e.value] = now.transform(D3DTRANSFORMSTATETYPE(e.index)); break;
        case Setting::Material: materials_[e.value] = now.material; break;
        case Setting::Light: {
            // A light the device never had keeps the value recorded.
            auto it = now.lights.find(e.index);
            if (it != now.lights.end()) lights_[e.value] = it->second.light;
            break;
        }
        case Setting::LightEnable: {
            // A light the device never had counts as disabled.
            auto it = now.lights.find(e.index);
            e.value = DWORD(it != now.lights.end() && it->second.enabled);
            break;
        }
        case Setting::Fvf: e.value = now.fvf; break;
        }
    }
}

HRESULT StateBlock::Apply() {
    used("Apply", {});
    if (!host_) return D3DERR_INVALIDCALL;
    // With no target (the block is itself being recorded) nothing is set, and Apply still
    // succeeds.
    if (StateSink* target = host_->applyTarget(*this)) replay(*target);
    return D3D_OK;
}

HRESULT StateBlock::Capture() {
    used("Capture", {});
    if (!host_) return D3DERR_INVALIDCALL;
    captureFrom(host_->state());
    return D3D_OK;
}
