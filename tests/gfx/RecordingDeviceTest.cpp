// The recording device: what it logs, the state it keeps, and objects that behave like the
// real device's (buffers keep what was written, state blocks replay what was recorded).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "platform/gfx/DeviceState.h"
#include "platform/gfx/RecordingDevice.h"

using ::testing::ElementsAre;

namespace {

// Each test gets a new RecordingDevice, which the destructor releases. The liveObjects checks
// therefore count only what the current test made and left behind.
class Recording : public ::testing::Test {
protected:
    ~Recording() override { device->Release(); }
    RecordingDevice* device = new RecordingDevice;

    // Reads back through the device's own GetRenderState, not through state(), so the getter path
    // is exercised too. v starts at 0 in case the call leaves it untouched.
    DWORD renderState(D3DRENDERSTATETYPE s) {
        DWORD v = 0;
        device->GetRenderState(s, &v);
        return v;
    }
};

TEST_F(Recording, LogsCallsWithSymbolicNames) {
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    // FOGSTART holds the bit pattern of a float, so the log prints it as 2.5 rather than as a raw
    // integer.
    device->SetRenderState(D3DRS_FOGSTART, floatToDword(2.5f));
    // TEXTUREFACTOR has no symbolic values and is logged as eight-digit hex.
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0x7F000000);
    // TEXCOORDINDEX packs a generation flag together with a coordinate index, and the log shows
    // both parts: the flag's name and the index 0.
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->LightEnable(3, FALSE);
    // The logged Clear shows the rect count, the flags combined as hex, the colour, the depth as a
    // float and the stencil value, with no rect pointer.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0);
    EXPECT_THAT(device->texts(),
                ElementsAre("SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA)", "SetRenderState(D3DRS_FOGSTART, 2.5)",
                            "SetRenderState(D3DRS_TEXTUREFACTOR, 0x7F000000)",
                            "SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR | 0)",
                            "SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR)",
                            "SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP)", "LightEnable(3, FALSE)",
                            "Clear(0, 0x7, 0x0, 1.0, 0)"));
    // Besides its text, each logged call keeps its raw arguments as 32-bit values. A Set call also
    // updates the kept state, which the getter then returns.
    EXPECT_EQ(device->calls()[0].args, (std::vector<std::uint32_t>{D3DRS_SRCBLEND, D3DBLEND_SRCALPHA}));
    EXPECT_EQ(renderState(D3DRS_SRCBLEND), DWORD(D3DBLEND_SRCALPHA));
}

// The kept state starts from fixed defaults, not zeros. Stage 0 modulates while stage 1 is
// disabled, and each stage's texcoord index equals its stage number, as stage 3's value of 3
// shows.
TEST_F(Recording, StartsWithTheDefaultStates) {
    const DeviceState& s = device->state();
    EXPECT_EQ(s.renderStates[D3DRS_LIGHTING], DWORD(TRUE));
    EXPECT_EQ(s.renderStates[D3DRS_CULLMODE], DWORD(D3DCULL_CCW));
    EXPECT_EQ(s.renderStates[D3DRS_ZENABLE], DWORD(D3DZB_TRUE));
    EXPECT_EQ(s.renderStates[D3DRS_ZFUNC], DWORD(D3DCMP_LESSEQUAL));
    EXPECT_EQ(s.renderStates[D3DRS_TEXTUREFACTOR], 0xFFFFFFFFu);
    EXPECT_EQ(s.renderStates[D3DRS_DIFFUSEMATERIALSOURCE], DWORD(D3DMCS_COLOR1));
    EXPECT_EQ(s.stageStates[0][D3DTSS_COLOROP], DWORD(D3DTOP_MODULATE));
    EXPECT_EQ(s.stageStates[1][D3DTSS_COLOROP], DWORD(D3DTOP_DISABLE));
    EXPECT_EQ(s.stageStates[3][D3DTSS_TEXCOORDINDEX], 3u);
    EXPECT_EQ(s.samplerStates[0][D3DSAMP_MIPFILTER], DWORD(D3DTEXF_NONE));
    EXPECT_EQ(s.world, DeviceState::identity());
}

TEST_F(Recording, StateBlockReplaysExactlyWhatWasRecorded) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);

    // CULLMODE is set before recording starts, so the check after EndStateBlock can tell that
    // recording did not overwrite it.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    ASSERT_EQ(device->BeginStateBlock(), D3D_OK);
    // A second BeginStateBlock while one is open fails and leaves the first recording running.
    EXPECT_EQ(device->BeginStateBlock(), D3DERR_INVALIDCALL); // no nesting
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    device->SetTexture(0, texture);
    IDirect3DStateBlock9* block = nullptr;
    ASSERT_EQ(device->EndStateBlock(&block), D3D_OK);
    ASSERT_NE(block, nullptr);

    // Recording captures the states without setting them.
    EXPECT_EQ(renderState(D3DRS_CULLMODE), DWORD(D3DCULL_NONE));
    EXPECT_EQ(renderState(D3DRS_ALPHABLENDENABLE), DWORD(FALSE));

    // The block holds its texture: releasing the caller's reference keeps it alive.
    EXPECT_EQ(texture->Release(), 1u);

    // States changed after recording do not leak into the block; states it never recorded stay.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->clearLog();
    // Apply is logged as a single entry under the block's id, not as the Set calls it replays.
    ASSERT_EQ(block->Apply(), D3D_OK);
    EXPECT_THAT(device->texts(), ElementsAre("sb1.Apply()"));
    const DeviceState& s = device->state();
    EXPECT_EQ(s.renderStates[D3DRS_ALPHABLENDENABLE], DWORD(TRUE));
    EXPECT_EQ(s.renderStates[D3DRS_CULLMODE], DWORD(D3DCULL_CW));
    // ZWRITEENABLE was changed after recording and never recorded, so the block leaves it alone.
    EXPECT_EQ(s.renderStates[D3DRS_ZWRITEENABLE], DWORD(FALSE));
    EXPECT_EQ(s.stageStates[0][D3DTSS_COLOROP], DWORD(D3DTOP_SELECTARG1));
    EXPECT_EQ(s.samplerStates[0][D3DSAMP_ADDRESSV], DWORD(D3DTADDRESS_CLAMP));
    // Compared by pointer: replay binds the same texture object the block was recorded with.
    EXPECT_EQ(s.textures[0], texture);

    // Unbinding first leaves the block as the texture's only holder, so releasing the block drops
    // two live objects.
    device->SetTexture(0, nullptr);
    std::size_t before = device->liveObjects();
    block->Release();
    EXPECT_EQ(device->liveObjects(), before - 2); // the block and, with it, the texture's last reference
}

TEST_F(Recording, StateBlockKeepsEveryRecordedSettingInOrder) {
    D3DMATERIAL9 material;
    material.Diffuse = {1, 0.5f, 0.25f, 1};
    D3DLIGHT9 light;
    light.Position = {1, 2, 3};
    D3DMATRIX world = DeviceState::identity();
    // A world that is not the identity, so that replaying the transform can be seen against the
    // default.
    world.m[3][0] = 7;

    device->BeginStateBlock();
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE); // the last value set wins on replay
    device->SetMaterial(&material);
    device->SetLight(2, &light);
    device->LightEnable(2, TRUE);
    device->SetTransform(D3DTS_WORLD, &world);
    // The FVF is recorded and compared as a raw value.
    device->SetFVF(0x152);
    IDirect3DStateBlock9* block = nullptr;
    device->EndStateBlock(&block);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);

    block->Apply();
    const DeviceState& s = device->state();
    EXPECT_EQ(s.renderStates[D3DRS_ZWRITEENABLE], DWORD(TRUE));
    EXPECT_EQ(s.material, material);
    // Lights are kept in a map by index. count is checked first so that at() does not throw on a
    // missing light.
    ASSERT_EQ(s.lights.count(2), 1u);
    EXPECT_EQ(s.lights.at(2).light, light);
    EXPECT_TRUE(s.lights.at(2).enabled);
    EXPECT_EQ(s.world, world);
    EXPECT_EQ(s.fvf, 0x152u);
    block->Release();
}

// Capture replaces each recorded value with the device's current value for the same state. States
// the block never recorded, such as CULLMODE here, stay outside it.
TEST_F(Recording, StateBlockCaptureTakesTheCurrentValuesOfItsOwnStates) {
    IDirect3DTexture9* recorded = nullptr;
    IDirect3DTexture9* current = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &recorded, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &current, nullptr), D3D_OK);
    D3DMATERIAL9 material;
    material.Diffuse = {0.5f, 0.5f, 0.5f, 1};
    D3DLIGHT9 light;
    light.Position = {4, 5, 6};
    D3DMATRIX view = DeviceState::identity();
    view.m[3][2] = 9;

    device->BeginStateBlock();
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    device->SetSamplerState(1, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetTexture(1, recorded);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetMaterial(&material);
    device->SetLight(1, &light);
    device->LightEnable(1, TRUE);
    device->LightEnable(6, TRUE); // a light the device does not have when the block captures
    device->SetFVF(0x152);
    IDirect3DStateBlock9* block = nullptr;
    device->EndStateBlock(&block);
    recorded->Release(); // the block's reference keeps it

    // The values set now are the ones Capture takes; the block's own recorded values are replaced.
    D3DMATERIAL9 dark;
    dark.Diffuse = {0.1f, 0.1f, 0.1f, 1};
    D3DLIGHT9 moved;
    moved.Position = {-1, -2, -3};
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE); // not in the block
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SUBTRACT);
    device->SetSamplerState(1, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetTexture(1, current);
    device->SetMaterial(&dark);
    device->SetLight(1, &moved);
    device->SetFVF(0x142);
    // The log is cleared so that the expected list holds only what Capture does.
    device->clearLog();
    // Capture swaps the texture references. The block now holds current and drops recorded, whose
    // last reference that was, so its destruction is logged right after the Capture entry.
    ASSERT_EQ(block->Capture(), D3D_OK);
    // The recorded texture's last reference went with it.
    EXPECT_THAT(device->texts(), ElementsAre("sb1.Capture()", "tex1 destroyed"));

    // Change everything again; Apply brings back what was captured, and only that.
    D3DMATRIX other = DeviceState::identity();
    other.m[0][0] = 2;
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetSamplerState(1, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetTexture(1, nullptr);
    device->SetTransform(D3DTS_VIEW, &other);
    device->SetMaterial(&material);
    device->SetLight(1, &light);
    device->LightEnable(1, FALSE);
    device->LightEnable(6, TRUE);
    device->SetFVF(0);
    current->Release(); // now only the block holds it

    ASSERT_EQ(block->Apply(), D3D_OK);
    const DeviceState& s = device->state();
    // Fog was only ever recorded into the block and never set on the device, so Capture took the
    // device's default off value.
    EXPECT_EQ(s.renderStates[D3DRS_FOGENABLE], DWORD(FALSE));
    // CULLMODE is not in the block, so Apply leaves the value set just before it.
    EXPECT_EQ(s.renderStates[D3DRS_CULLMODE], DWORD(D3DCULL_CW));
    EXPECT_EQ(s.stageStates[1][D3DTSS_COLOROP], DWORD(D3DTOP_SUBTRACT));
    EXPECT_EQ(s.samplerStates[1][D3DSAMP_MINFILTER], DWORD(D3DTEXF_POINT));
    EXPECT_EQ(s.textures[1], current);
    // The view was likewise only recorded, so Capture took the device's identity.
    EXPECT_EQ(s.view, DeviceState::identity());
    EXPECT_EQ(s.material, dark);
    EXPECT_EQ(s.lights.at(1).light, moved);
    EXPECT_FALSE(s.lights.at(1).enabled); // never enabled on the device when captured
    // Light 6's enable flag was captured from the device, where it was never on, so Apply turns it
    // off even though it was enabled just before.
    EXPECT_FALSE(s.lights.at(6).enabled);
    EXPECT_EQ(s.fvf, 0x142u);
    block->Release();
}

// Applying one block while another is being recorded adds the inner block's states to the outer
// one and does not change the device.
TEST_F(Recording, StateBlockAppliedWhileRecordingIsRecordedNotSet) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DMATRIX world = DeviceState::identity();
    world.m[3][1] = 3;
    device->BeginStateBlock();
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device->SetTexture(0, texture);
    device->SetTransform(D3DTS_WORLD, &world);
    IDirect3DStateBlock9* inner = nullptr;
    device->EndStateBlock(&inner);
    texture->Release();

    device->BeginStateBlock();
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    ASSERT_EQ(inner->Apply(), D3D_OK);
    IDirect3DStateBlock9* outer = nullptr;
    device->EndStateBlock(&outer);
    // The device still has its default cull mode and no texture, so nothing from the inner block
    // reached it.
    EXPECT_EQ(renderState(D3DRS_CULLMODE), DWORD(D3DCULL_CCW));
    EXPECT_EQ(device->state().textures[0], nullptr);

    // The outer block holds the texture on its own and replays the inner block's states after its own.
    inner->Release();
    ASSERT_EQ(outer->Apply(), D3D_OK);
    const DeviceState& s = device->state();
    EXPECT_EQ(s.renderStates[D3DRS_ZWRITEENABLE], DWORD(FALSE));
    // Both blocks' states land: ZWRITEENABLE from the outer block's own recording and CULLMODE
    // from the replayed inner block.
    EXPECT_EQ(s.renderStates[D3DRS_CULLMODE], DWORD(D3DCULL_CW));
    EXPECT_EQ(s.textures[0], texture);
    EXPECT_EQ(s.world, world);
    // Unbinding leaves the outer block as the texture's last holder, so after its release no
    // objects remain.
    device->SetTexture(0, nullptr);
    outer->Release();
    EXPECT_EQ(device->liveObjects(), 0u);
}

// A block that outlives its device refuses Apply and Capture with D3DERR_INVALIDCALL, but Release
// still works. This test has no fixture, so the device is released only once, by hand.
TEST(RecordingDeviceLifetime, StateBlockOutlivingItsDeviceRefusesToApply) {
    auto* device = new RecordingDevice;
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    device->BeginStateBlock();
    device->SetTexture(0, texture);
    IDirect3DStateBlock9* block = nullptr;
    device->EndStateBlock(&block);
    texture->Release();
    device->Release();
    EXPECT_EQ(block->Apply(), D3DERR_INVALIDCALL);
    EXPECT_EQ(block->Capture(), D3DERR_INVALIDCALL);
    block->Release(); // and with it the texture, whose device is gone too
}

TEST_F(Recording, BuffersKeepWhatWasWrittenAndLogTheirUse) {
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(96, 0, 0x142, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    void* data = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    // Lock(0, 0) maps the whole buffer, so all 96 bytes are written. A second lock sees them still
    // there, which shows the storage persists between locks.
    std::memset(data, 0xAB, 96);
    vb->Unlock();
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    EXPECT_EQ(static_cast<unsigned char*>(data)[95], 0xAB);
    vb->Unlock();
    // Offset 90 plus size 8 is 98, past the 96-byte end. The lock is refused but still logged, as
    // the list below shows.
    EXPECT_EQ(vb->Lock(90, 8, &data, 0), D3DERR_INVALIDCALL); // past the end

    device->SetFVF(0x142);
    // With a stride of 24, a fan of 2 triangles reads 4 vertices, which is exactly the 96 bytes
    // written.
    device->SetStreamSource(0, vb, 0, 24);
    device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
    // This drops only the caller's reference; the stream binding still holds the buffer.
    vb->Release();
    EXPECT_THAT(device->texts(),
                ElementsAre("CreateVertexBuffer(96, 0, 0x142, D3DPOOL_MANAGED) -> vb1", "vb1.Lock(0, 0, 0)",
                            "vb1.Unlock()", "vb1.Lock(0, 0, 0)", "vb1.Unlock()", "vb1.Lock(90, 8, 0)",
                            "SetFVF(0x142)", "SetStreamSource(0, vb1, 0, 24)", "DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2)"));
    // The device still holds the bound stream: the buffer lives until it is unbound.
    EXPECT_EQ(device->liveObjects(), 1u);
    device->SetStreamSource(0, nullptr, 0, 0);
    EXPECT_EQ(device->liveObjects(), 0u);
    EXPECT_EQ(device->texts().back(), "vb1 destroyed");
}

TEST_F(Recording, ForcedFailures) {
    // vb starts as a non-null dummy pointer, so the check below shows that a failed create writes
    // nullptr.
    IDirect3DVertexBuffer9* vb = reinterpret_cast<IDirect3DVertexBuffer9*>(this);
    device->faults.createVertexBuffer = true;
    EXPECT_TRUE(FAILED(device->CreateVertexBuffer(36, 0, 0x152, D3DPOOL_MANAGED, &vb, nullptr)));
    EXPECT_EQ(vb, nullptr);
    IDirect3DIndexBuffer9* ib = nullptr;
    device->faults.createIndexBuffer = true;
    EXPECT_TRUE(FAILED(device->CreateIndexBuffer(6, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr)));
    // A failed create is logged with "failed" in place of an object id, and the index format
    // appears as its number rather than a name.
    EXPECT_EQ(device->texts().back(), "CreateIndexBuffer(6, 0, 101, D3DPOOL_MANAGED) -> failed");

    // All faults are reset before only lock is switched on, so the index buffer create succeeds.
    device->faults = {};
    device->faults.lock = true;
    ASSERT_EQ(device->CreateIndexBuffer(6, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
    void* data = nullptr;
    // The lock fault makes Lock fail even on a buffer that was made successfully. That buffer must
    // still be released.
    EXPECT_TRUE(FAILED(ib->Lock(0, 0, &data, 0)));
    ib->Release();

    device->faults.presentDeviceLost = true;
    // With presentDeviceLost set, Present returns D3DERR_DEVICELOST instead of succeeding.
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
}

// Each draw stores a copy of the whole state at the time it was made. A later SetRenderState
// therefore leaves earlier records unchanged.
TEST_F(Recording, DrawsSnapshotTheStateTheyWereMadeWith) {
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(6, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
    device->SetIndices(ib);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 7, 0, 1);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1);
    ASSERT_EQ(device->draws().size(), 2u);
    EXPECT_EQ(device->draws()[0].state.renderStates[D3DRS_LIGHTING], DWORD(FALSE));
    EXPECT_EQ(device->draws()[1].state.renderStates[D3DRS_LIGHTING], DWORD(TRUE));
    EXPECT_EQ(device->draws()[0].call.text, "DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 7, 0, 1)");
    // The snapshot includes the bound index buffer pointer.
    EXPECT_EQ(device->draws()[0].state.indices, ib);
    // Unbinding before the release lets the fixture's device end with nothing still bound.
    device->SetIndices(nullptr);
    ib->Release();
}

TEST_F(Recording, SceneBracketsAndPresentsAreCounted) {
    // EndScene with no open scene is refused. The counters start at zero, so one bracket and one
    // Present each read 1.
    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_TRUE(device->inScene());
    EXPECT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(device->scenesBegun(), 1);
    EXPECT_EQ(device->presents(), 1);
}

} // namespace
