/*
 * Implements a device that draws nothing but logs each call as a Call holding the method name, its
 * integer arguments and a one-line text built with the formatting helpers below. Most overrides
 * log first and then forward to DeviceBase, so the inherited state and the return value come from
 * there. Create methods call the base first so the new object can be named, and draw calls
 * snapshot state_ into draws_. Objects get names from per-kind counters in name() and lose them in
 * releaseObject, and their own methods report through objectUsed.
 */
#include "platform/gfx/RecordingDevice.h"

#include <cstdio>

#include "platform/gfx/D3DNames.h"

namespace {

// Hex without padding, e.g. flags 7 gives "0x7".
std::string hex(DWORD v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", unsigned(v));
    return buf;
}

// %g drops a trailing .0, so 1.0f prints as "1" and gets ".0" appended. "0.5", "1e+06", "nan" and
// "inf" already contain a dot, an e or an n and are left alone.
std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    std::string s = buf;
    if (s.find_first_of(".en") == std::string::npos) s += ".0";
    return s;
}

std::string matrixText(const D3DMATRIX& m) {
    std::string s = "[";
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            s += num(m.m[r][c]);
            if (c < 3) s += " ";
        }
        if (r < 3) s += " | ";
    }
    return s + "]";
}

std::string colorText(const D3DCOLORVALUE& c) {
    return "(" + num(c.r) + " " + num(c.g) + " " + num(c.b) + " " + num(c.a) + ")";
}

// Pools other than the three named ones print as their decimal value.
std::string poolName(D3DPOOL pool) {
    switch (pool) {
    case D3DPOOL_DEFAULT: return "D3DPOOL_DEFAULT";
    case D3DPOOL_MANAGED: return "D3DPOOL_MANAGED";
    case D3DPOOL_SYSTEMMEM: return "D3DPOOL_SYSTEMMEM";
    default: return std::to_string(pool);
    }
}

} // namespace

// The returned reference points into calls_ and is only good until the next log call, because
// push_back may reallocate. Callers fill in matrix, material or light, or copy the Call into
// draws_, straight away.
RecordingDevice::Call& RecordingDevice::log(std::string method, std::vector<std::uint32_t> args, std::string text) {
    Call call;
    call.method = std::move(method);
    call.args = std::move(args);
    call.text = std::move(text);
    calls_.push_back(std::move(call));
    return calls_.back();
}

// Copies out the text of each call in log order.
std::vector<std::string> RecordingDevice::texts() const {
    std::vector<std::string> out;
    out.reserve(calls_.size());
    for (const Call& c : calls_) out.push_back(c.text);
    return out;
}

std::vector<RecordingDevice::Call> RecordingDevice::callsOf(const std::string& method) const {
    std::vector<Call> out;
    for (const Call& c : calls_)
        if (c.method == method) out.push_back(c);
    return out;
}

// names_ and the counters are left alone, so numbering continues: if vb1 exists, the next vertex
// buffer is still vb2.
void RecordingDevice::clearLog() {
    calls_.clear();
    draws_.clear();
}

std::string RecordingDevice::nameOf(const void* object) const {
    if (!object) return "null";
    auto it = names_.find(object);
    return it == names_.end() ? "?" : it->second.first;
}

// Counters are raised before use, so real objects are numbered from 1. A 0 in args always means
// null or a pointer not in names_.
std::uint32_t RecordingDevice::numberOf(const void* object) const {
    auto it = names_.find(object);
    return it == names_.end() ? 0 : it->second.second;
}

// The first object of a kind gets counter 1 and a name such as "vb1". Counters only grow, so a
// destroyed object's number is not reused.
void RecordingDevice::name(const void* object, const char* prefix, int& counter) {
    ++counter;
    names_[object] = {prefix + std::to_string(counter), std::uint32_t(counter)};
}

void RecordingDevice::releaseObject(DeviceObject* object) {
    // The name is read before the erase so the log line can still say "vb1 destroyed"; the method
    // is recorded as "vb1.destroyed".
    std::string n = nameOf(object->face());
    log(n + ".destroyed", {}, n + " destroyed");
    names_.erase(object->face());
}

// Formats an object method call. For example, vb1 Lock with {0, 96, 0} gives the method "vb1.Lock"
// and the text "vb1.Lock(0, 96, 0)".
void RecordingDevice::objectUsed(DeviceObject* object, const char* method, std::initializer_list<std::uint32_t> args) {
    std::string n = nameOf(object->face());
    std::string text = n + "." + method + "(";
    bool first = true;
    for (std::uint32_t a : args) {
        if (!first) text += ", ";
        text += std::to_string(a);
        first = false;
    }
    log(n + "." + method, std::vector<std::uint32_t>(args), text + ")");
}

// --- frame ----------------------------------------------------------------------------------

HRESULT RecordingDevice::GetDeviceCaps(D3DCAPS9* caps) {
    // Logged before the null check, so a rejected call is still recorded. The caps are zeroed, and
    // only hardware T&L, the 8192 texture size, 8 texture stages and 8 lights are filled in.
    log("GetDeviceCaps", {}, "GetDeviceCaps()");
    if (!caps) return D3DERR_INVALIDCALL;
    *caps = D3DCAPS9{};
    caps->DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    caps->MaxTextureWidth = caps->MaxTextureHeight = 8192;
    caps->MaxTextureBlendStages = caps->MaxSimultaneousTextures = 8;
    caps->MaxActiveLights = 8;
    return D3D_OK;
}

HRESULT RecordingDevice::EvictManagedResources() {
    log("EvictManagedResources", {}, "EvictManagedResources()");
    return D3D_OK;
}

HRESULT RecordingDevice::BeginScene() {
    log("BeginScene", {}, "BeginScene()");
    // A nested BeginScene is logged but refused, and scenesBegun_ counts only accepted ones.
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    ++scenesBegun_;
    return D3D_OK;
}

HRESULT RecordingDevice::EndScene() {
    log("EndScene", {}, "EndScene()");
    // An EndScene without a matching BeginScene is logged and refused.
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
}

HRESULT RecordingDevice::Clear(DWORD rectCount, const D3DRECT*, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    // The rectangles are not recorded, and z appears only in the text because args holds integers.
    log("Clear", {rectCount, flags, color, stencil},
        "Clear(" + std::to_string(rectCount) + ", " + hex(flags) + ", " + hex(color) + ", " + num(z) + ", " +
            std::to_string(stencil) + ")");
    return D3D_OK;
}

HRESULT RecordingDevice::Present(const RECT*, const RECT*, HWND, const RGNDATA*) {
    log("Present", {}, "Present()");
    // Counted even when faults.presentDeviceLost makes the call report D3DERR_DEVICELOST.
    ++presents_;
    return faults.presentDeviceLost ? D3DERR_DEVICELOST : D3D_OK;
}

// --- states ---------------------------------------------------------------------------------

HRESULT RecordingDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    // The names of states and values come from D3DNames.h; the base call keeps the state and
    // supplies the result.
    log("SetRenderState", {state, value},
        "SetRenderState(" + renderStateName(state) + ", " + renderStateValue(state, value) + ")");
    return DeviceBase::SetRenderState(state, value);
}

HRESULT RecordingDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    log("SetSamplerState", {sampler, type, value},
        "SetSamplerState(" + std::to_string(sampler) + ", " + samplerStateName(type) + ", " +
            samplerStateValue(type, value) + ")");
    return DeviceBase::SetSamplerState(sampler, type, value);
}

HRESULT RecordingDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    log("SetTextureStageState", {stage, type, value},
        "SetTextureStageState(" + std::to_string(stage) + ", " + stageStateName(type) + ", " +
            stageStateValue(type, value) + ")");
    return DeviceBase::SetTextureStageState(stage, type, value);
}

HRESULT RecordingDevice::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    // args carries the texture's number, which is 0 for null or for a pointer this device did not
    // make.
    log("SetTexture", {stage, numberOf(texture)}, "SetTexture(" + std::to_string(stage) + ", " + nameOf(texture) + ")");
    return DeviceBase::SetTexture(stage, texture);
}

HRESULT RecordingDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    Call& c = log("SetTransform", {state},
                  "SetTransform(" + transformName(state) + ", " + (matrix ? matrixText(*matrix) : "null") + ")");
    // The full matrix is kept in the Call only when one was given; a null matrix leaves the field
    // untouched.
    if (matrix) c.matrix = *matrix;
    return DeviceBase::SetTransform(state, matrix);
}

HRESULT RecordingDevice::SetMaterial(const D3DMATERIAL9* material) {
    std::string text = "SetMaterial(null)";
    if (material)
        text = "SetMaterial(diffuse " + colorText(material->Diffuse) + ", ambient " + colorText(material->Ambient) +
               ", specular " + colorText(material->Specular) + ", emissive " + colorText(material->Emissive) +
               ", power " + num(material->Power) + ")";
    Call& c = log("SetMaterial", {}, text);
    if (material) c.material = *material;
    return DeviceBase::SetMaterial(material);
}

HRESULT RecordingDevice::SetLight(DWORD index, const D3DLIGHT9* light) {
    std::string text = "SetLight(" + std::to_string(index) + ", null)";
    if (light)
        text = "SetLight(" + std::to_string(index) + ", type " + std::to_string(light->Type) + ", diffuse " +
               colorText(light->Diffuse) + ", ambient " + colorText(light->Ambient) + ", position (" +
               num(light->Position.x) + " " + num(light->Position.y) + " " + num(light->Position.z) + "), range " +
               num(light->Range) + ", attenuation " + num(light->Attenuation0) + " " + num(light->Attenuation1) + " " +
               num(light->Attenuation2) + ")";
    Call& c = log("SetLight", {index}, text);
    if (light) c.light = *light;
    return DeviceBase::SetLight(index, light);
}

HRESULT RecordingDevice::LightEnable(DWORD index, BOOL enable) {
    log("LightEnable", {index, DWORD(enable)},
        "LightEnable(" + std::to_string(index) + ", " + (enable ? "TRUE" : "FALSE") + ")");
    return DeviceBase::LightEnable(index, enable);
}

HRESULT RecordingDevice::BeginStateBlock() {
    log("BeginStateBlock", {}, "BeginStateBlock()");
    return DeviceBase::BeginStateBlock();
}

HRESULT RecordingDevice::EndStateBlock(IDirect3DStateBlock9** block) {
    // The base call runs first because the block exists only afterwards. Naming it before logging
    // lets the text read "EndStateBlock() -> sb1", and a failure logs number 0 and "failed".
    HRESULT hr = DeviceBase::EndStateBlock(block);
    if (SUCCEEDED(hr)) name(*block, "sb", stateBlocks_);
    log("EndStateBlock", {SUCCEEDED(hr) ? numberOf(*block) : 0u},
        "EndStateBlock() -> " + (SUCCEEDED(hr) ? nameOf(*block) : std::string("failed")));
    return hr;
}

// --- objects --------------------------------------------------------------------------------

HRESULT RecordingDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                            IDirect3DVertexBuffer9** buffer, HANDLE* sharedHandle) {
    // The text is built from the inputs before creation and logged afterwards, so it can end with
    // the new name, e.g. "-> vb1".
    std::string text = "CreateVertexBuffer(" + std::to_string(length) + ", " + std::to_string(usage) + ", " + hex(fvf) +
                       ", " + poolName(pool) + ")";
    // hr starts as D3DERR_OUTOFVIDEOMEMORY, so a forced fault reports that error and leaves
    // *buffer null without calling the base.
    HRESULT hr = D3DERR_OUTOFVIDEOMEMORY;
    if (faults.createVertexBuffer) {
        if (buffer) *buffer = nullptr;
    } else {
        hr = DeviceBase::CreateVertexBuffer(length, usage, fvf, pool, buffer, sharedHandle);
    }
    if (SUCCEEDED(hr)) {
        name(*buffer, "vb", vertexBuffers_);
        // faults.lock is copied at creation, so changing it later affects only objects created
        // afterwards.
        dynamic_cast<DeviceObject*>(*buffer)->failLock = faults.lock;
    }
    log("CreateVertexBuffer", {length, usage, fvf, pool}, text + " -> " + (SUCCEEDED(hr) ? nameOf(*buffer) : "failed"));
    return hr;
}

HRESULT RecordingDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                           IDirect3DIndexBuffer9** buffer, HANDLE* sharedHandle) {
    std::string text = "CreateIndexBuffer(" + std::to_string(length) + ", " + std::to_string(usage) + ", " +
                       std::to_string(format) + ", " + poolName(pool) + ")";
    HRESULT hr = D3DERR_OUTOFVIDEOMEMORY;
    if (faults.createIndexBuffer) {
        if (buffer) *buffer = nullptr;
    } else {
        hr = DeviceBase::CreateIndexBuffer(length, usage, format, pool, buffer, sharedHandle);
    }
    if (SUCCEEDED(hr)) {
        name(*buffer, "ib", indexBuffers_);
        dynamic_cast<DeviceObject*>(*buffer)->failLock = faults.lock;
    }
    log("CreateIndexBuffer", {length, usage, DWORD(format), pool},
        text + " -> " + (SUCCEEDED(hr) ? nameOf(*buffer) : "failed"));
    return hr;
}

HRESULT RecordingDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                       D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* sharedHandle) {
    std::string text = "CreateTexture(" + std::to_string(width) + ", " + std::to_string(height) + ", " +
                       std::to_string(levels) + ", " + std::to_string(usage) + ", " + std::to_string(format) + ", " +
                       poolName(pool) + ")";
    HRESULT hr = D3DERR_OUTOFVIDEOMEMORY;
    if (faults.createTexture) {
        if (texture) *texture = nullptr;
    } else {
        hr = DeviceBase::CreateTexture(width, height, levels, usage, format, pool, texture, sharedHandle);
    }
    if (SUCCEEDED(hr)) {
        name(*texture, "tex", textures_);
        dynamic_cast<DeviceObject*>(*texture)->failLock = faults.lock;
    }
    log("CreateTexture", {width, height, levels, usage, DWORD(format), pool},
        text + " -> " + (SUCCEEDED(hr) ? nameOf(*texture) : "failed"));
    return hr;
}

HRESULT RecordingDevice::SetFVF(DWORD fvf) {
    log("SetFVF", {fvf}, "SetFVF(" + hex(fvf) + ")");
    return DeviceBase::SetFVF(fvf);
}

HRESULT RecordingDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offsetInBytes, UINT stride) {
    log("SetStreamSource", {stream, numberOf(buffer), offsetInBytes, stride},
        "SetStreamSource(" + std::to_string(stream) + ", " + nameOf(buffer) + ", " + std::to_string(offsetInBytes) +
            ", " + std::to_string(stride) + ")");
    return DeviceBase::SetStreamSource(stream, buffer, offsetInBytes, stride);
}

HRESULT RecordingDevice::SetIndices(IDirect3DIndexBuffer9* indices) {
    log("SetIndices", {numberOf(indices)}, "SetIndices(" + nameOf(indices) + ")");
    return DeviceBase::SetIndices(indices);
}

HRESULT RecordingDevice::SetScissorRect(const RECT* rect) {
    // A null rect is forwarded without being logged.
    if (!rect) return DeviceBase::SetScissorRect(rect);
    // Coordinates go into args as their bit patterns, so -1 becomes 4294967295 there while the
    // text keeps "-1".
    const auto u = [](std::int32_t v) { return static_cast<std::uint32_t>(v); };
    log("SetScissorRect", {u(rect->left), u(rect->top), u(rect->right), u(rect->bottom)},
        "SetScissorRect(" + std::to_string(rect->left) + ", " + std::to_string(rect->top) + ", " +
            std::to_string(rect->right) + ", " + std::to_string(rect->bottom) + ")");
    return DeviceBase::SetScissorRect(rect);
}

HRESULT RecordingDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    Call& c = log("DrawPrimitive", {type, startVertex, primitiveCount},
                  "DrawPrimitive(" + primitiveName(type) + ", " + std::to_string(startVertex) + ", " +
                      std::to_string(primitiveCount) + ")");
    // Nothing is drawn and the base is not called; the Call is copied together with state_ as it
    // stands at this draw.
    draws_.push_back({c, state_});
    return D3D_OK;
}

HRESULT RecordingDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                              UINT numVertices, UINT startIndex, UINT primitiveCount) {
    // A negative baseVertexIndex is stored in args as its unsigned bit pattern, e.g. -4 as
    // 4294967292, while the text shows -4.
    Call& c = log("DrawIndexedPrimitive",
                  {type, std::uint32_t(baseVertexIndex), minVertexIndex, numVertices, startIndex, primitiveCount},
                  "DrawIndexedPrimitive(" + primitiveName(type) + ", " + std::to_string(baseVertexIndex) + ", " +
                      std::to_string(minVertexIndex) + ", " + std::to_string(numVertices) + ", " +
                      std::to_string(startIndex) + ", " + std::to_string(primitiveCount) + ")");
    draws_.push_back({c, state_});
    return D3D_OK;
}
