/*
 * Implements the state-keeping side of the device. Each Set call checks its arguments and passes
 * the value to sink(), which is either the device's own private StateSink methods or the
 * StateBlock being recorded. Each Get call reads state_ directly, so it returns the device's
 * current values even while a block records. The private setters store a value and, only when it
 * differs, OR its group's bit into dirty_, which a subclass reads before drawing. Created buffers,
 * textures and state blocks are kept in objects_, so the device can free their GPU copies and cut
 * their link back to it if the device goes first.
 */
#include "platform/gfx/DeviceBase.h"

#include <new>

namespace {

// Maps a render state to the Dirty bit of its group, for example D3DRS_FOGSTART to DirtyFog.
// D3DRS_TEXTUREFACTOR belongs to DirtyStages because that group covers the texture factor. States
// outside every group return 0, so setting them stores the value but marks nothing for the next
// draw.
std::uint32_t renderStateGroup(DWORD state) {
    switch (state) {
    case D3DRS_ALPHABLENDENABLE:
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
        return DeviceBase::DirtyBlend;
    case D3DRS_ZENABLE:
    case D3DRS_ZWRITEENABLE:
    case D3DRS_ZFUNC:
        return DeviceBase::DirtyDepth;
    case D3DRS_CULLMODE:
        return DeviceBase::DirtyCull;
    case D3DRS_LIGHTING:
    case D3DRS_AMBIENT:
    case D3DRS_COLORVERTEX:
    case D3DRS_NORMALIZENORMALS:
    case D3DRS_SPECULARENABLE:
    case D3DRS_LOCALVIEWER:
    case D3DRS_DIFFUSEMATERIALSOURCE:
    case D3DRS_SPECULARMATERIALSOURCE:
    case D3DRS_AMBIENTMATERIALSOURCE:
    case D3DRS_EMISSIVEMATERIALSOURCE:
        return DeviceBase::DirtyLighting;
    case D3DRS_FOGENABLE:
    case D3DRS_FOGCOLOR:
    case D3DRS_FOGTABLEMODE:
    case D3DRS_FOGVERTEXMODE:
    case D3DRS_FOGSTART:
    case D3DRS_FOGEND:
    case D3DRS_FOGDENSITY:
        return DeviceBase::DirtyFog;
    case D3DRS_TEXTUREFACTOR:
        return DeviceBase::DirtyStages;
    case D3DRS_ALPHATESTENABLE:
    case D3DRS_ALPHAREF:
    case D3DRS_ALPHAFUNC:
        return DeviceBase::DirtyAlphaTest;
    case D3DRS_SHADEMODE:
        return DeviceBase::DirtyShade;
    case D3DRS_SCISSORTESTENABLE:
        return DeviceBase::DirtyScissor;
    default:
        return 0;
    }
}

// Each side of a texture must lie in 1..8192.
constexpr UINT kMaxTextureSize = 8192;

} // namespace

DeviceBase::DeviceBase() = default;

// Drops the references the device holds on a block still being recorded, on bound textures and on
// the stream and index buffers. It then detaches every object still in objects_.
DeviceBase::~DeviceBase() {
    if (recording_) recording_->Release();
    for (auto*& t : state_.textures)
        if (t) t->Release();
    if (state_.stream.buffer) state_.stream.buffer->Release();
    if (state_.indices) state_.indices->Release();
    releaseAllObjects();
}

// For each live object, this frees its GPU copy through the subclass hook and zeroes its glName so
// the old name is not taken as live later. It also detaches the object from this owner and, for a
// state block, drops its host pointer, so objects that outlive the device never call back into it.
// The set is cleared only after the loop, so the iteration stays valid.
void DeviceBase::releaseAllObjects() {
    for (DeviceObject* o : objects_) {
        releaseObject(o);
        o->glName = 0;
        o->detachOwner();
        if (auto* block = dynamic_cast<StateBlock*>(o)) block->forgetHost();
    }
    objects_.clear();
}

// Called as an object is destroyed. erase returns 1 only while the device still tracks it, so an
// object already handled by releaseAllObjects is not released a second time.
void DeviceBase::objectDestroyed(DeviceObject* object) {
    if (objects_.erase(object)) releaseObject(object);
}

DWORD DeviceBase::AddRef() { return ++refs_; }

DWORD DeviceBase::Release() {
    // The count is kept in a local and returned from there, because after delete this the member
    // no longer exists.
    DWORD left = --refs_;
    if (left == 0) delete this;
    return left;
}

// Sums the FVF parts this code knows: 12 bytes for an XYZ position and 12 for a normal, 4 for each
// packed colour, and 8 for each texture coordinate set, taken as two floats. For XYZ | NORMAL |
// DIFFUSE with one set that is 12 + 12 + 4 + 8 = 36 bytes.
UINT DeviceBase::fvfStride(DWORD fvf) {
    UINT stride = 0;
    if (fvf & D3DFVF_XYZ) stride += 12;
    if (fvf & D3DFVF_NORMAL) stride += 12;
    if (fvf & D3DFVF_DIFFUSE) stride += 4;
    if (fvf & D3DFVF_SPECULAR) stride += 4;
    stride += 8 * ((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    return stride;
}

// --- states -----------------------------------------------------------------------------

void DeviceBase::renderState(D3DRENDERSTATETYPE state, DWORD value) {
    // SetRenderState has already rejected values of D3DRS_COUNT and above, so the index is in
    // range here. An unchanged value returns before dirty_ is touched, so repeating a Set does not
    // make the next draw resend the group.
    DWORD& slot = state_.renderStates[state];
    if (slot == value) return;
    slot = value;
    dirty_ |= renderStateGroup(state);
}

void DeviceBase::stageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    DWORD& slot = state_.stageStates[stage][type];
    if (slot == value) return;
    slot = value;
    // Any stage state change marks the whole stage group, whatever the stage or type.
    dirty_ |= DirtyStages;
}

void DeviceBase::samplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    DWORD& slot = state_.samplerStates[sampler][type];
    if (slot == value) return;
    slot = value;
    // Sampler states share DirtyTextures with texture bindings.
    dirty_ |= DirtyTextures;
}

void DeviceBase::texture(DWORD stage, IDirect3DBaseTexture9* texture) {
    IDirect3DBaseTexture9*& slot = state_.textures[stage];
    if (slot == texture) return;
    // Setting the pointer already bound returns above, so its count is unchanged. Otherwise the
    // new texture is AddRef'd before the old one is released, and the device holds one reference
    // per bound stage.
    if (texture) texture->AddRef();
    if (slot) slot->Release();
    slot = texture;
    dirty_ |= DirtyTextures | DirtyStages;
}

void DeviceBase::transform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX& matrix) {
    // Unchanged matrices are common (screen images set identities every draw): skip them.
    switch (state) {
    case D3DTS_WORLD:
        if (state_.world == matrix) return;
        state_.world = matrix;
        dirty_ |= DirtyWorld;
        break;
    case D3DTS_VIEW:
        if (state_.view == matrix) return;
        state_.view = matrix;
        // A view change also marks DirtyLights, so the lights are sent again under the new view.
        dirty_ |= DirtyView | DirtyLights;
        break;
    case D3DTS_PROJECTION:
        if (state_.projection == matrix) return;
        state_.projection = matrix;
        dirty_ |= DirtyProjection;
        break;
    default:
        break; // texture transforms: never enabled by the show
    }
}

void DeviceBase::material(const D3DMATERIAL9& material) {
    // Compares whole materials with ==. An equal material returns without marking DirtyMaterial.
    if (state_.material == material) return;
    state_.material = material;
    dirty_ |= DirtyMaterial;
}

void DeviceBase::light(DWORD index, const D3DLIGHT9& light) {
    // Unlike the other setters, this one always marks DirtyLights, even for an identical light.
    // operator[] creates the slot the first time an index is set.
    state_.lights[index].light = light;
    dirty_ |= DirtyLights;
}

void DeviceBase::lightEnable(DWORD index, BOOL enable) {
    auto it = state_.lights.find(index);
    // Enabling an index that was never set creates it with defaultLight() and enabled false, so
    // the check below switches it on and marks the lights. For example, LightEnable(3, TRUE) on a
    // fresh device adds a white directional light at index 3. Disabling an unknown index makes no
    // slot.
    if (it == state_.lights.end()) {
        if (!enable) return;
        it = state_.lights.emplace(index, DeviceState::LightSlot{DeviceState::defaultLight(), false}).first;
    }
    // enable != 0 folds any nonzero BOOL to true, so TRUE and 2 count as the same value.
    if (it->second.enabled == (enable != 0)) return;
    it->second.enabled = enable != 0;
    dirty_ |= DirtyLights;
}

// The vertex format has no dirty bit and is only stored.
void DeviceBase::fvf(DWORD fvf) { state_.fvf = fvf; }

HRESULT DeviceBase::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    // Checking the arguments before sink() means the device and a recording block both receive
    // only in-range indices.
    if (DWORD(state) >= D3DRS_COUNT) return D3DERR_INVALIDCALL;
    sink().renderState(state, value);
    return D3D_OK;
}

HRESULT DeviceBase::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (DWORD(state) >= D3DRS_COUNT || !value) return D3DERR_INVALIDCALL;
    *value = state_.renderStates[state];
    return D3D_OK;
}

HRESULT DeviceBase::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    if (sampler >= D3DMAXSTAGES || DWORD(type) >= D3DSAMP_COUNT) return D3DERR_INVALIDCALL;
    sink().samplerState(sampler, type, value);
    return D3D_OK;
}

HRESULT DeviceBase::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
    if (sampler >= D3DMAXSTAGES || DWORD(type) >= D3DSAMP_COUNT || !value) return D3DERR_INVALIDCALL;
    *value = state_.samplerStates[sampler][type];
    return D3D_OK;
}

HRESULT DeviceBase::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    if (stage >= D3DMAXSTAGES || DWORD(type) >= D3DTSS_COUNT) return D3DERR_INVALIDCALL;
    sink().stageState(stage, type, value);
    return D3D_OK;
}

HRESULT DeviceBase::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    if (stage >= D3DMAXSTAGES || DWORD(type) >= D3DTSS_COUNT || !value) return D3DERR_INVALIDCALL;
    *value = state_.stageStates[stage][type];
    return D3D_OK;
}

HRESULT DeviceBase::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    if (stage >= D3DMAXSTAGES) return D3DERR_INVALIDCALL;
    sink().texture(stage, texture);
    return D3D_OK;
}

HRESULT DeviceBase::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) {
    if (stage >= D3DMAXSTAGES || !texture) return D3DERR_INVALIDCALL;
    *texture = state_.textures[stage];
    // The returned texture carries an extra reference for the caller to release. An empty stage
    // yields null with D3D_OK.
    if (*texture) (*texture)->AddRef();
    return D3D_OK;
}

HRESULT DeviceBase::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    // state is not range-checked here. The device's transform does nothing for types other than
    // world, view and projection.
    if (!matrix) return D3DERR_INVALIDCALL;
    sink().transform(state, *matrix);
    return D3D_OK;
}

HRESULT DeviceBase::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    if (!matrix) return D3DERR_INVALIDCALL;
    *matrix = state_.transform(state);
    return D3D_OK;
}

HRESULT DeviceBase::SetMaterial(const D3DMATERIAL9* material) {
    if (!material) return D3DERR_INVALIDCALL;
    sink().material(*material);
    return D3D_OK;
}

HRESULT DeviceBase::GetMaterial(D3DMATERIAL9* material) {
    if (!material) return D3DERR_INVALIDCALL;
    *material = state_.material;
    return D3D_OK;
}

HRESULT DeviceBase::SetLight(DWORD index, const D3DLIGHT9* light) {
    if (!light) return D3DERR_INVALIDCALL;
    sink().light(index, *light);
    return D3D_OK;
}

HRESULT DeviceBase::GetLight(DWORD index, D3DLIGHT9* light) {
    auto it = state_.lights.find(index);
    // An index that was never set or enabled has no slot and fails with D3DERR_INVALIDCALL.
    if (!light || it == state_.lights.end()) return D3DERR_INVALIDCALL;
    *light = it->second.light;
    return D3D_OK;
}

HRESULT DeviceBase::LightEnable(DWORD index, BOOL enable) {
    // There is no index check, and the call returns D3D_OK even when disabling an index that has
    // no slot.
    sink().lightEnable(index, enable);
    return D3D_OK;
}

HRESULT DeviceBase::GetLightEnable(DWORD index, BOOL* enable) {
    auto it = state_.lights.find(index);
    if (!enable || it == state_.lights.end()) return D3DERR_INVALIDCALL;
    *enable = it->second.enabled ? TRUE : FALSE;
    return D3D_OK;
}

HRESULT DeviceBase::SetFVF(DWORD fvf) {
    sink().fvf(fvf);
    return D3D_OK;
}

HRESULT DeviceBase::GetFVF(DWORD* fvf) {
    if (!fvf) return D3DERR_INVALIDCALL;
    *fvf = state_.fvf;
    return D3D_OK;
}

HRESULT DeviceBase::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offsetInBytes, UINT stride) {
    if (stream != 0) return D3DERR_INVALIDCALL; // one stream is all fixed function needs here
    // Offset and stride are stored even when the buffer is unchanged. Stream and index bindings
    // bypass sink() and dirty_, so state blocks never capture them.
    if (buffer != state_.stream.buffer) {
        if (buffer) buffer->AddRef();
        if (state_.stream.buffer) state_.stream.buffer->Release();
        state_.stream.buffer = buffer;
    }
    state_.stream.offset = offsetInBytes;
    state_.stream.stride = stride;
    return D3D_OK;
}

HRESULT DeviceBase::SetIndices(IDirect3DIndexBuffer9* indices) {
    if (indices != state_.indices) {
        if (indices) indices->AddRef();
        if (state_.indices) state_.indices->Release();
        state_.indices = indices;
    }
    return D3D_OK;
}

HRESULT DeviceBase::SetScissorRect(const RECT* rect) {
    if (!rect) return D3DERR_INVALIDCALL;
    // Written straight to state_ rather than through sink(), yet it still marks DirtyScissor
    // alongside the scissor switch.
    state_.scissorRect = *rect;
    dirty_ |= DirtyScissor;
    return D3D_OK;
}

HRESULT DeviceBase::GetScissorRect(RECT* rect) {
    if (!rect) return D3DERR_INVALIDCALL;
    *rect = state_.scissorRect;
    return D3D_OK;
}

HRESULT DeviceBase::GetViewport(D3DVIEWPORT9* viewport) {
    if (!viewport) return D3DERR_INVALIDCALL;
    *viewport = D3DVIEWPORT9{};
    viewport->Width = backBufferWidth_;
    viewport->Height = backBufferHeight_;
    return D3D_OK;
}

// --- state blocks -------------------------------------------------------------------------

HRESULT DeviceBase::BeginStateBlock() {
    // Only one recording may run at a time, and a second Begin fails without disturbing the first.
    // While recording_ is set, sink() routes every Set into the block, so the device's own state
    // stays unchanged. The block is tracked in objects_ with this device as both owner and host.
    if (recording_) return D3DERR_INVALIDCALL;
    recording_ = new StateBlock(this, this);
    objects_.insert(recording_);
    return D3D_OK;
}

HRESULT DeviceBase::EndStateBlock(IDirect3DStateBlock9** block) {
    if (!block) return D3DERR_INVALIDCALL;
    *block = nullptr;
    if (!recording_) return D3DERR_INVALIDCALL;
    *block = recording_;
    // No AddRef or Release happens here, so the reference held since BeginStateBlock passes to the
    // caller. The block stays in objects_.
    recording_ = nullptr;
    return D3D_OK;
}

StateSink& DeviceBase::sink() {
    if (recording_) return *recording_;
    return *this;
}

StateSink* DeviceBase::applyTarget(const StateBlock& block) {
    // Replayed states take effect directly (a recording device logs the Apply, not each
    // state); inside another recording they are captured like any other Set call.
    if (recording_ == &block) return nullptr;
    return &sink();
}

// --- objects ------------------------------------------------------------------------------

HRESULT DeviceBase::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer9** buffer, HANDLE*) {
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (length == 0) return D3DERR_INVALIDCALL;
    // nothrow new turns an allocation failure into E_OUTOFMEMORY. A zero length was rejected
    // above.
    auto* b = new (std::nothrow) MemoryVertexBuffer(this, length, usage, fvf, pool);
    if (!b) return E_OUTOFMEMORY;
    objects_.insert(b);
    *buffer = b;
    return D3D_OK;
}

HRESULT DeviceBase::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer9** buffer, HANDLE*) {
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    // Only 16-bit and 32-bit index formats are accepted.
    if (length == 0 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)) return D3DERR_INVALIDCALL;
    auto* b = new (std::nothrow) MemoryIndexBuffer(this, length, usage, format, pool);
    if (!b) return E_OUTOFMEMORY;
    objects_.insert(b);
    *buffer = b;
    return D3D_OK;
}

HRESULT DeviceBase::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                  D3DPOOL pool, IDirect3DTexture9** texture, HANDLE*) {
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (width == 0 || height == 0 || width > kMaxTextureSize || height > kMaxTextureSize) return D3DERR_INVALIDCALL;
    // Only the two 32-bit formats are accepted. A bad size or format fails before anything is
    // allocated.
    if (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8) return D3DERR_INVALIDCALL;
    MemoryTexture* t = nullptr;
    // A try block is used instead of nothrow new, so a bad_alloc thrown from the object or from
    // anything its constructor allocates also becomes E_OUTOFMEMORY.
    try {
        t = new MemoryTexture(this, width, height, levels, usage, format, pool);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // Each created object goes into objects_, and objectDestroyed removes it if the object dies
    // before the device.
    objects_.insert(t);
    *texture = t;
    return D3D_OK;
}
