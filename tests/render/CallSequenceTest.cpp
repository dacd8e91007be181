/*
 * Drives materials, vertex and index buffers, triangle buffers, scenes and screen images against
 * the recording device of `RecordingFixture`, and compares the device calls it logs with expected
 * call texts built by `rs`, `tss`, `samp` and `line`. Fixtures create any textures first and then
 * clear the log, so only calls made by the code under test are compared. The device numbers its
 * objects per kind in creation order (textures 1 and 2, `vb1`, `ib1`, `sb1`), and those numbers
 * appear as call arguments. The `faults` flags make chosen device calls fail, to check the texts
 * the code throws and the state it leaves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "RecordingFixture.h"
#include "render/Material.h"
#include "render/Scene.h"
#include "render/ScreenImage.h"
#include "render/VertexBuffer.h"

namespace {

using Lines = std::vector<std::string>;

class MaterialCalls : public RecordingTest {
protected:
    // Created in this order, `texture` gets handle 1 and `envmap` handle 2, which are the numbers
    // passed to the expected `SetTexture` lines.
    Texture texture, envmap;

    void SetUp() override {
        RecordingTest::SetUp();
        device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture.texture, nullptr);  // tex1
        device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &envmap.texture, nullptr);   // tex2
        device->clearLog();
    }

    // The blend lines come first, then the states a default material records, in recording order.
    // No lighting state is listed because a lit material records none.
    static Lines commonStates(const Lines& blend) {
        Lines l = blend;
        for (const std::string& s :
             {rs(D3DRS_CULLMODE, D3DCULL_CCW), rs(D3DRS_ZENABLE, D3DZB_TRUE), rs(D3DRS_ZWRITEENABLE, TRUE),
              rs(D3DRS_NORMALIZENORMALS, FALSE), rs(D3DRS_COLORVERTEX, TRUE),
              rs(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1), rs(D3DRS_SPECULARENABLE, FALSE),
              rs(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF)})
            l.push_back(s);
        return l;
    }
    // Stage 0 modulates the texture into the colour and alpha, with wrapped addressing. `tex` is
    // the device handle expected in `SetTexture`.
    static Lines textureStage(std::uint32_t tex) {
        return {tss(0, D3DTSS_TEXCOORDINDEX, 0),           tss(0, D3DTSS_COLOROP, D3DTOP_MODULATE),
                tss(0, D3DTSS_COLORARG1, D3DTA_TEXTURE),   tss(0, D3DTSS_COLORARG2, D3DTA_CURRENT),
                tss(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE),   tss(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE),
                tss(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE),   samp(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP),
                samp(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP), line("SetTexture", {0, tex})};
    }
    // The environment map adds a camera-space reflection lookup to the colour and passes the alpha
    // through. It takes stage 0 without a base texture and stage 1 with one.
    static Lines envmapStage(std::uint32_t stage, std::uint32_t tex) {
        return {tss(stage, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR),
                tss(stage, D3DTSS_COLOROP, D3DTOP_ADD),
                tss(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE),
                tss(stage, D3DTSS_COLORARG2, D3DTA_CURRENT),
                tss(stage, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1),
                tss(stage, D3DTSS_ALPHAARG1, D3DTA_CURRENT),
                samp(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP),
                samp(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP),
                line("SetTexture", {stage, tex})};
    }
    // The first unused stage is switched off and its texture unbound with handle 0, which ends the
    // stage chain.
    static Lines disabledStage(std::uint32_t stage) {
        return {tss(stage, D3DTSS_COLOROP, D3DTOP_DISABLE), tss(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE),
                line("SetTexture", {stage, 0})};
    }
    static Lines join(std::initializer_list<Lines> parts) {
        Lines out;
        for (const Lines& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    }
};

// The cases check how the stage numbers shift. The disabled stage always follows the last stage in
// use: 0, 1, 1 or 2.
TEST_F(MaterialCalls, StateBlockHoldsEveryStateInOrderForEachStageLayout) {
    const Lines opaque = {rs(D3DRS_ALPHABLENDENABLE, FALSE)};
    struct Case {
        const char* what;
        bool withTexture, withEnvmap;
        Lines expected;
    };
    const Case cases[] = {
        {"neither", false, false, join({commonStates(opaque), disabledStage(0)})},
        {"texture only", true, false, join({commonStates(opaque), textureStage(1), disabledStage(1)})},
        {"envmap only", false, true, join({commonStates(opaque), envmapStage(0, 2), disabledStage(1)})},
        {"both", true, true, join({commonStates(opaque), textureStage(1), envmapStage(1, 2), disabledStage(2)})},
    };
    for (const Case& c : cases) {
        device->clearLog();
        Material m;
        if (c.withTexture) m.texture = &texture;
        if (c.withEnvmap) m.envmap = &envmap;
        // The first apply records the state block, which is why the recorded block can be read
        // from this call's log.
        m.apply(true, true);
        EXPECT_EQ(recordedBlock(), c.expected) << c.what << "\n" << allTexts();
        ASSERT_NE(m.stateBlock, nullptr);
        // SetMaterial, then the recording, then the replay of the new block.
        const Lines all = lines();
        EXPECT_EQ(all.front(), "SetMaterial()") << c.what;
        // The text from the dot onwards is compared, so the block's number (`sb1`, `sb2`, ...)
        // does not matter.
        EXPECT_EQ(all.back().substr(all.back().find('.')), ".Apply()") << c.what;
    }
}

TEST_F(MaterialCalls, BlendSwitchLightingAndKeywordsReachTheBlock) {
    Material additive;
    additive.srcBlend = D3DBLEND_ONE;
    additive.dstBlend = D3DBLEND_ONE;
    additive.cullMode = D3DCULL_NONE;
    additive.lighting = false;
    additive.zbufferMode = D3DZB_FALSE;
    additive.zbufferTest = false;
    // Recording without `apply` still captures every state, so the block can be checked without a
    // `SetMaterial` in the log.
    additive.recordStateBlock();
    const Lines block = recordedBlock();
    const Lines expectedStart = {rs(D3DRS_SRCBLEND, D3DBLEND_ONE),   rs(D3DRS_DESTBLEND, D3DBLEND_ONE),
                                 rs(D3DRS_ALPHABLENDENABLE, TRUE),    rs(D3DRS_CULLMODE, D3DCULL_NONE),
                                 rs(D3DRS_LIGHTING, FALSE),           rs(D3DRS_ZENABLE, D3DZB_FALSE),
                                 rs(D3DRS_ZWRITEENABLE, FALSE)};
    ASSERT_GE(block.size(), expectedStart.size());
    // The blend pair comes first, then alpha blending switched on, unlike the single FALSE a
    // default material records. `zbufferTest` off shows up as `ZWRITEENABLE` FALSE.
    EXPECT_EQ(Lines(block.begin(), block.begin() + 7), expectedStart) << allTexts();

    // A lit material says nothing about lighting.
    device->clearLog();
    Material lit;
    lit.recordStateBlock();
    // State number 137 is the lighting state. No recorded line may set it.
    for (const std::string& l : recordedBlock()) EXPECT_EQ(l.find("SetRenderState(137,"), std::string::npos);
}

TEST_F(MaterialCalls, SpecularHighlightsOnlyWhenAsked) {
    struct Case {
        ColorF specular;
        float shinyness;
        bool on;
    };
    // Black specular with shinyness 1 and white with shinyness 0 both leave highlights off. Only a
    // nonzero colour with nonzero shinyness turns them on, and the state appears exactly once
    // either way.
    const Case cases[] = {{{0, 0, 0, 1}, 1.0f, false}, {{1, 1, 1, 1}, 0.0f, false}, {{0, 0.5f, 0, 0}, 0.5f, true}};
    for (const Case& c : cases) {
        device->clearLog();
        Material m;
        m.specular = c.specular;
        m.shinyness = c.shinyness;
        m.recordStateBlock();
        const Lines block = recordedBlock();
        EXPECT_EQ(std::count(block.begin(), block.end(), rs(D3DRS_SPECULARENABLE, c.on ? TRUE : FALSE)), 1)
            << c.shinyness;
    }
}

TEST_F(MaterialCalls, ApplySetsTheDeviceMaterialAndRecordsOnce) {
    Material m;
    m.ambient = {0.1f, 0.2f, 0.3f, 0.9f};
    m.emissive = {0.4f, 0.5f, 0.6f, 0.9f};
    m.diffuse = {0.7f, 0.8f, 0.9f, 0.5f};
    m.specular = {1.0f, 0.5f, 0.25f, 0.9f};
    m.shinyness = 0.5f;
    m.power = 12.0f;

    m.apply(true, true);
    const D3DMATERIAL9 full = device->callsOf("SetMaterial").back().material;
    // Ambient, emissive and specular lose their alpha. Diffuse keeps its 0.5.
    EXPECT_EQ(full.Ambient, D3DCOLORVALUE(0.1f, 0.2f, 0.3f, 0.0f));
    EXPECT_EQ(full.Emissive, D3DCOLORVALUE(0.4f, 0.5f, 0.6f, 0.0f));
    EXPECT_EQ(full.Diffuse, D3DCOLORVALUE(0.7f, 0.8f, 0.9f, 0.5f));
    // Specular is scaled by shinyness 0.5: 1.0, 0.5 and 0.25 become 0.5, 0.25 and 0.125.
    EXPECT_EQ(full.Specular, D3DCOLORVALUE(0.5f, 0.25f, 0.125f, 0.0f));
    EXPECT_EQ(full.Power, 12.0f);

    // Later applies replay the same block; apply(false, false) sets an all-zero material.
    m.zbufferTest = false;
    device->clearLog();
    m.apply(false, false);
    EXPECT_EQ(device->callsOf("SetMaterial").back().material, D3DMATERIAL9{});
    EXPECT_TRUE(device->callsOf("BeginStateBlock").empty()) << "a changed field waits for recordStateBlock";
    EXPECT_EQ(device->callsOf("sb1.Apply").size(), 1u) << allTexts();

    device->clearLog();
    // Re-recording makes a second block, `sb2`, which the next apply replays exactly once.
    m.recordStateBlock();
    m.apply(true, true);
    const Lines block = recordedBlock();
    EXPECT_NE(std::find(block.begin(), block.end(), rs(D3DRS_ZWRITEENABLE, FALSE)), block.end());
    EXPECT_EQ(device->callsOf("sb2.Apply").size(), 1u) << allTexts();
    // `release` drops the block and clears the pointer, so a later apply would have to record
    // again.
    m.release();
    EXPECT_EQ(m.stateBlock, nullptr);
}

using BufferCalls = RecordingTest;

// Only x varies, so uploaded vertices can be told apart by position.
Vertex vertexAt(float x) {
    Vertex v;
    v.position = {x, 0, 0};
    return v;
}

TEST_F(BufferCalls, MeshDrawBindsTheStreamAndDrawsEachSubset) {
    Material material;
    VertexBuffer mesh;
    for (int i = 0; i < 10; ++i) mesh.vertices.push_back(vertexAt(float(i)));
    IndexBuffer ranged(&material);
    ranged.indices = {5, 3, 9};
    IndexBuffer empty(&material);
    IndexBuffer bare(nullptr);
    // `ranged` touches vertices 3 to 9 only, `empty` has no indices, and `bare` has no material.
    bare.indices = {0, 1, 2, 3, 4, 5, 6, 7};  // two triangles; two indices left over
    mesh.subsets = {ranged, empty, bare};

    mesh.draw();
    const Lines all = lines();
    // The vertex buffer is 10 vertices of 36 bytes, which is 360, and 36 is also the stream
    // stride. The first index buffer is 3 16-bit indices, which is 6 bytes. Only the first
    // subset's buffer is made before its `SetMaterial`, so index buffers are created per subset as
    // drawing reaches them.
    const Lines expectedStart = {line("CreateVertexBuffer", {360, 0, Vertex::fvf, D3DPOOL_MANAGED}),
                                 line("vb1.Lock", {0, 0, 0}), line("vb1.Unlock", {}), line("SetFVF", {0x152}),
                                 line("SetStreamSource", {0, 1, 0, 36}),
                                 line("CreateIndexBuffer", {6, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED}),
                                 line("ib1.Lock", {0, 0, 0}), line("ib1.Unlock", {}), line("SetMaterial", {})};
    ASSERT_GE(all.size(), expectedStart.size()) << allTexts();
    EXPECT_EQ(Lines(all.begin(), all.begin() + expectedStart.size()), expectedStart) << allTexts();

    const auto draws = device->callsOf("DrawIndexedPrimitive");
    ASSERT_EQ(draws.size(), 2u) << "the empty subset is skipped";
    // For indices {5, 3, 9} the range is 3 to 9, which gives 7 vertices from index 3, with 3
    // indices making 1 triangle.
    EXPECT_EQ(draws[0].args, (std::vector<std::uint32_t>{D3DPT_TRIANGLELIST, 0, 3, 7, 0, 1}));
    // Indices 0 to 7 span 8 vertices. 8 / 3 gives 2 triangles, and the two leftover indices are
    // ignored.
    EXPECT_EQ(draws[1].args, (std::vector<std::uint32_t>{D3DPT_TRIANGLELIST, 0, 0, 8, 0, 2}));
    EXPECT_EQ(device->callsOf("CreateIndexBuffer").size(), 2u) << "no device buffer for the empty subset";
    EXPECT_EQ(device->callsOf("SetMaterial").size(), 1u) << "a subset without material applies none";
    // The empty subset made no buffer, so `bare`'s buffer is number 2.
    EXPECT_EQ(device->callsOf("SetIndices").back().args, (std::vector<std::uint32_t>{2}));

    // Uploaded once: later changes do not reach the device.
    device->clearLog();
    // The vertex is changed after the upload. The device copy must still hold x = 0, proving there
    // is no second upload.
    mesh.vertices[0].position.x = 99.0f;
    mesh.draw();
    EXPECT_TRUE(device->callsOf("vb1.Lock").empty());
    EXPECT_TRUE(device->callsOf("ib1.Lock").empty());
    void* data = nullptr;
    mesh.deviceBuffer->Lock(0, 0, &data, 0);
    EXPECT_EQ(static_cast<const Vertex*>(data)[0].position.x, 0.0f);
    EXPECT_EQ(static_cast<const Vertex*>(data)[9].position.x, 9.0f);
    mesh.deviceBuffer->Unlock();
}

// Empty buffers create nothing on the device, not even a stream binding.
TEST_F(BufferCalls, EmptyBuffersDrawNothingAndTrianglesDrawWhole) {
    VertexBuffer empty;
    TriangleBuffer emptyTriangles;
    empty.draw();
    emptyTriangles.draw();
    EXPECT_TRUE(device->calls().empty()) << allTexts();

    TriangleBuffer triangles;
    for (int i = 0; i < 7; ++i) triangles.vertices.push_back(vertexAt(float(i)));
    triangles.draw();
    // 7 vertices give 7 / 3 = 2 triangles. The seventh vertex is not drawn.
    EXPECT_EQ(lines().back(), line("DrawPrimitive", {D3DPT_TRIANGLELIST, 0, 2}));
    EXPECT_EQ(device->callsOf("SetStreamSource").size(), 1u);
}

TEST_F(BufferCalls, DeviceFailuresRaiseTheirTexts) {
    struct Case {
        const char* what;
        // A pointer to one `Faults` flag, so each case can switch on a different failure.
        bool RecordingDevice::Faults::*fault;
        bool indexed;
        const char* message;
    };
    const Case cases[] = {
        {"vertex create", &RecordingDevice::Faults::createVertexBuffer, false, "Failed to create vertexbuffer"},
        {"vertex lock", &RecordingDevice::Faults::lock, false, "Failed to lock vertexbuffer"},
        {"index create", &RecordingDevice::Faults::createIndexBuffer, true, "Failed to create indexbuffer"},
        {"index lock", &RecordingDevice::Faults::lock, true, "Failed to lock indexbuffer"},
    };
    for (const Case& c : cases) {
        VertexBuffer mesh;
        mesh.vertices = {vertexAt(0), vertexAt(1), vertexAt(2)};
        IndexBuffer subset;
        subset.indices = {0, 1, 2};
        mesh.subsets.push_back(subset);
        if (c.indexed) mesh.upload();  // the vertex buffer is made before the fault is switched on
        // Faults are cleared before arming the single fault for this case, and cleared again
        // afterwards so the next case starts clean.
        device->faults = {};
        device->faults.*c.fault = true;
        try {
            mesh.draw();
            ADD_FAILURE() << c.what << " did not fail";
        } catch (const std::string& e) {
            EXPECT_EQ(e, c.message) << c.what;
        }
        device->faults = {};
        // After a failed create no buffer pointer is kept.
        if (c.fault == &RecordingDevice::Faults::createVertexBuffer) {
            EXPECT_EQ(mesh.deviceBuffer, nullptr);
        }
    }
}

using SceneCalls = RecordingTest;

TEST_F(SceneCalls, LightsAreSetAndTheRestSwitchedOff) {
    // With 9 lights all nine get `SetLight` and `LightEnable`. Slots from the light count up to 7
    // are switched off, which for 9 means none.
    for (int lightCount : {0, 3, 9}) {
        device->clearLog();
        std::vector<Light> lights(static_cast<std::size_t>(lightCount));
        Scene scene;
        for (Light& l : lights) scene.lights.push_back(&l);
        // A false second argument means no `Clear` in the log.
        scene.draw(0, false);
        // Ambient is 0xFF191919 in every case. Lighting is on only when there is at least one
        // light, and fog is switched off before the lights and again after everything is drawn.
        Lines expected = {rs(D3DRS_AMBIENT, 0xFF191919), rs(D3DRS_LIGHTING, lightCount > 0 ? TRUE : FALSE),
                          rs(D3DRS_FOGENABLE, FALSE)};
        for (int i = 0; i < lightCount; ++i) {
            expected.push_back(line("SetLight", {std::uint32_t(i)}));
            expected.push_back(line("LightEnable", {std::uint32_t(i), TRUE}));
        }
        for (int i = lightCount; i < 8; ++i) expected.push_back(line("LightEnable", {std::uint32_t(i), FALSE}));
        expected.push_back(rs(D3DRS_FOGENABLE, FALSE));
        EXPECT_EQ(lines(), expected) << lightCount << " lights\n" << allTexts();
    }
}

TEST_F(SceneCalls, ClearFogCameraAndObjectsInOrder) {
    Camera camera;
    camera.transform.position = {0, 0, -10};
    Light light;
    light.transform.position = {1, 2, 3};
    light.diffuse = {0.5f, 0.25f, 1.0f, 1.0f};
    light.ambient = {0.1f, 0.2f, 0.3f, 1.0f};
    SceneNode parent;
    parent.transform.position = {10, 0, 0};
    light.parent = &parent;
    TriangleBuffer triangles;
    triangles.vertices = {vertexAt(0), vertexAt(1), vertexAt(2)};
    // `hidden` is not visible and `empty` has no mesh, so only `shown` should produce a world
    // transform and a draw.
    MeshNode shown(&triangles), hidden(&triangles), empty(nullptr);
    hidden.visible = false;
    shown.pivot = Matrix4::translation({0, 1, 0});
    shown.transform.position = {0, 0, 5};

    Scene scene;
    scene.fogEnable = true;
    scene.fogColor = {1, 0, 0, 1};
    scene.fogStart = 10.0f;
    scene.fogEnd = 100.0f;
    scene.cameras.push_back(&camera);
    scene.lights.push_back(&light);
    scene.objects = {&hidden, &empty, &shown};
    // True as the second argument adds the `Clear` at the start of the log.
    scene.draw(0, true);

    const Lines all = lines();
    const Lines expectedStart = {
        line("Clear", {0, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 0}),
        rs(D3DRS_AMBIENT, 0xFF191919),
        rs(D3DRS_LIGHTING, TRUE),
        rs(D3DRS_FOGENABLE, TRUE),
        rs(D3DRS_FOGCOLOR, 0xFFFF0000),
        rs(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR),
        rs(D3DRS_FOGSTART, std::bit_cast<std::uint32_t>(10.0f)),
        rs(D3DRS_FOGEND, std::bit_cast<std::uint32_t>(100.0f)),
        line("SetTransform", {D3DTS_PROJECTION}),
        line("SetTransform", {D3DTS_VIEW}),
        line("SetLight", {0}),
        line("LightEnable", {0, TRUE}),
    };
    ASSERT_GE(all.size(), expectedStart.size()) << allTexts();
    EXPECT_EQ(Lines(all.begin(), all.begin() + expectedStart.size()), expectedStart) << allTexts();
    EXPECT_EQ(all.back(), rs(D3DRS_FOGENABLE, FALSE));

    const auto transforms = device->callsOf("SetTransform");
    ASSERT_EQ(transforms.size(), 3u) << "one world transform: the hidden and mesh-less nodes set none";
    // The projection is a 60-degree field of view at 4:3 with near 1 and far 2000.
    EXPECT_EQ(Matrix4(transforms[0].matrix), Matrix4::perspectiveFov(60.0f, 4.0f / 3.0f, 1.0f, 2000.0f));
    EXPECT_EQ(Matrix4(transforms[1].matrix), camera.worldMatrix());
    // The pivot (0, 1, 0) combined with the position (0, 0, 5) gives a world translation of (0, 1,
    // 5).
    EXPECT_EQ(Matrix4(transforms[2].matrix), Matrix4::translation({0, 1, 5}));
    EXPECT_EQ(device->callsOf("DrawPrimitive").size(), 1u);

    const D3DLIGHT9 set = device->callsOf("SetLight").front().light;
    D3DLIGHT9 expected{};
    expected.Type = D3DLIGHT_POINT;
    expected.Diffuse = D3DCOLORVALUE(0.5f, 0.25f, 1.0f, 0.0f);
    expected.Ambient = D3DCOLORVALUE(0.1f, 0.2f, 0.3f, 0.0f);
    // The position is the world position: parent (10, 0, 0) plus light (1, 2, 3) gives (11, 2, 3).
    // It is a point light with maximum range and constant attenuation 1, and both colours lose
    // their alpha.
    expected.Position = D3DVECTOR(11, 2, 3);
    expected.Range = D3DLIGHT_RANGE_MAX;
    expected.Attenuation0 = 1.0f;
    EXPECT_EQ(set, expected);
}

TEST_F(SceneCalls, CameraIndexBeyondTheListKeepsViewAndProjection) {
    Camera camera;
    camera.transform.position = {0, 0, -10};
    Scene scene;
    scene.cameras.push_back(&camera);
    // Index 1 with one camera is past the end, so no view or projection is set.
    scene.draw(1, false);
    EXPECT_TRUE(device->callsOf("SetTransform").empty());
    Scene noCameras;
    noCameras.draw(0, false);
    EXPECT_TRUE(device->callsOf("SetTransform").empty());
    EXPECT_TRUE(device->callsOf("Clear").empty());
}

class ScreenImageCalls : public RecordingTest {
protected:
    Texture texture;
    void SetUp() override {
        RecordingTest::SetUp();
        // A 200 by 50 texture, which the image takes as its size.
        device->CreateTexture(200, 50, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture.texture, nullptr);
        device->clearLog();
    }
    // Reads back the four vertices the image wrote, by locking its device buffer.
    std::vector<ScreenVertex> writtenQuad(const ScreenImage& image) const {
        void* data = nullptr;
        image.deviceBuffer->Lock(0, 0, &data, 0);
        std::vector<ScreenVertex> quad(static_cast<ScreenVertex*>(data), static_cast<ScreenVertex*>(data) + 4);
        image.deviceBuffer->Unlock();
        return quad;
    }
};

TEST_F(ScreenImageCalls, QuadStatesInOrder) {
    ScreenImage image(&texture, 1.0f);
    EXPECT_EQ(image.width, 200);
    EXPECT_EQ(image.height, 50);
    device->clearLog();
    image.drawQuad(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0.5f);
    // The vertex buffer holds 4 vertices of 24 bytes, which is 96. Alpha 0.5 gives texture factor
    // 0x7F000000, since 0.5 times 255 is 127. Projection, view and world (the world twice) are
    // set, and alpha blending is switched off again after the draw.
    const Lines expected = {
        line("CreateVertexBuffer", {96, 0, ScreenVertex::fvf, D3DPOOL_MANAGED}),
        line("vb1.Lock", {0, 0, 0}),
        line("vb1.Unlock", {}),
        line("SetTexture", {0, 1}),
        tss(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE),
        tss(0, D3DTSS_TEXCOORDINDEX, 0),
        tss(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1),
        rs(D3DRS_TEXTUREFACTOR, 0x7F000000),
        tss(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE),
        tss(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR),
        tss(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE),
        samp(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP),
        samp(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP),
        tss(1, D3DTSS_COLOROP, D3DTOP_DISABLE),
        line("SetTransform", {D3DTS_PROJECTION}),
        line("SetTransform", {D3DTS_VIEW}),
        line("SetTransform", {D3DTS_WORLD}),
        line("SetTransform", {D3DTS_WORLD}),
        rs(D3DRS_CULLMODE, D3DCULL_NONE),
        rs(D3DRS_LIGHTING, FALSE),
        rs(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA),
        rs(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA),
        rs(D3DRS_ALPHABLENDENABLE, TRUE),
        line("SetFVF", {0x142}),
        line("SetStreamSource", {0, 1, 0, 24}),
        line("DrawPrimitive", {D3DPT_TRIANGLEFAN, 0, 2}),
        rs(D3DRS_ALPHABLENDENABLE, FALSE),
    };
    EXPECT_EQ(lines(), expected) << allTexts();

    const auto quad = writtenQuad(image);
    // The corners span -1 to 1 with texture coordinates 0 to 1. v runs opposite to y, so y = -1
    // has v = 1.
    const float expectedQuad[4][4] = {{-1, -1, 0, 1}, {-1, 1, 0, 0}, {1, 1, 1, 0}, {1, -1, 1, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(quad[i].position, (Vec3{expectedQuad[i][0], expectedQuad[i][1], 0})) << i;
        EXPECT_EQ(quad[i].u, expectedQuad[i][2]) << i;
        EXPECT_EQ(quad[i].v, expectedQuad[i][3]) << i;
        EXPECT_EQ(quad[i].colour, 0x00FFFFFFu) << i;
    }
    const auto transforms = device->callsOf("SetTransform");
    // Only the first three transforms are checked; all three are identity for this image.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Matrix4(transforms[i].matrix), Matrix4::identity());
}

TEST_F(ScreenImageCalls, AlphaIsClampedAndOpaqueSkipsBlending) {
    ScreenImage image(&texture, 1.0f);
    image.x = 0.5f;
    image.y = 0.25f;
    image.scaleX = 2.0f;
    // The first draw makes the vertex buffer, so no case below may create another.
    image.drawQuad(D3DBLEND_ONE, D3DBLEND_ONE, 1.0f);  // makes the image's vertex buffer
    struct Case {
        float alpha;
        std::uint32_t factor;
    };
    // 0.5 gives 127, 0x7F. Alpha is clamped, so 2.0 gives 0xFF and -1.0 gives 0.
    for (const Case& c : {Case{0.5f, 0x7F000000}, Case{2.0f, 0xFF000000}, Case{-1.0f, 0x00000000}}) {
        device->clearLog();
        image.drawQuad(D3DBLEND_ONE, D3DBLEND_ZERO, c.alpha);
        const Lines all = lines();
        EXPECT_NE(std::find(all.begin(), all.end(), rs(D3DRS_TEXTUREFACTOR, c.factor)), all.end()) << c.alpha;
        // State 27 is alpha blending. With ONE/ZERO it is set only to FALSE, once before and once
        // after the draw.
        EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const std::string& l) { return l.rfind("SetRenderState(27,", 0) == 0; }), 2)
            << "opaque: blending off before and after the draw";
        EXPECT_EQ(std::count(all.begin(), all.end(), rs(D3DRS_ALPHABLENDENABLE, FALSE)), 2);
        EXPECT_TRUE(device->callsOf("CreateVertexBuffer").empty()) << "one vertex buffer per image";
        // The world transform is scaling by `scaleX` then translation, with y negated: x 0.5, y
        // 0.25 becomes (0.5, -0.25, 0).
        EXPECT_EQ(Matrix4(device->callsOf("SetTransform").back().matrix),
                  Matrix4::scaling({2, 1, 1}) * Matrix4::translation({0.5f, -0.25f, 0}));
    }
}

TEST_F(ScreenImageCalls, StripStoresHalfTexelOffsetsThatTheQuadReuses) {
    ScreenImage image(&texture, 1.0f);
    image.drawStrip(D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, 10.0f, 250.0f, 1.0f);
    // The stored offsets are half a texel: u = (10 + 0.5) / 200 = 0.0525 and v = 0.5 / 50 = 0.01.
    EXPECT_FLOAT_EQ(image.u, 10.5f / 200.0f);
    EXPECT_FLOAT_EQ(image.v, 0.01f);
    const auto strip = writtenQuad(image);
    // With these constants hx = 0.75, hy ≈ 0.25 and the centre y ≈ -0.4167, so the strip is
    // centred below the middle of the screen.
    const float hx = 200 * 0.00125f * 3, hy = 50 * 0.0016666667f * 3, yc = -(250 * 0.0016666667f);
    EXPECT_EQ(strip[0].position, (Vec3{-hx, yc - hy, 0}));
    EXPECT_EQ(strip[2].position, (Vec3{hx, yc + hy, 0}));
    EXPECT_EQ(strip[1].u, image.u);
    EXPECT_EQ(strip[1].v, image.v);
    // The strip spans one full texture width from the stored u offset.
    EXPECT_EQ(strip[3].u, image.u + 1.0f);

    // A later quad keeps the u and v offsets the strip stored.
    image.drawQuad(D3DBLEND_ONE, D3DBLEND_ZERO, 1.0f);
    const auto quad = writtenQuad(image);
    EXPECT_EQ(quad[1].position, (Vec3{-1, 1, 0}));
    EXPECT_EQ(quad[1].u, image.u);
    EXPECT_EQ(quad[0].v, image.v + 1.0f);
}

TEST_F(ScreenImageCalls, FailuresOfTheVertexBuffer) {
    ScreenImage image(&texture, 1.0f);
    device->faults.createVertexBuffer = true;
    try {
        image.drawQuad(D3DBLEND_ONE, D3DBLEND_ZERO, 1.0f);
        ADD_FAILURE() << "no failure";
    } catch (const std::string& e) {
        // The throw leaves no buffer pointer behind, as the next check expects.
        EXPECT_EQ(e, "failed to create vertex buffer");
    }
    EXPECT_EQ(image.deviceBuffer, nullptr);
    device->faults = {};
    device->faults.lock = true;
    device->clearLog();
    // A failed lock does not throw. It only leaves out the draw.
    image.drawQuad(D3DBLEND_ONE, D3DBLEND_ZERO, 1.0f);
    EXPECT_TRUE(device->callsOf("DrawPrimitive").empty()) << "a failed lock skips the draw";
}

}  // namespace
