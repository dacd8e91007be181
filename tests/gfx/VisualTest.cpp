// Fixed-function semantics drawn through the OpenGL device and checked pixel by pixel:
// depth, culling, blending, lighting, texture stages, texture coordinate generation, fog,
// state blocks, addressing and mip selection.
#include "VisualFixture.h"

#include <cstring>

#include "core/Matrix4.h"

namespace {

constexpr D3DCOLOR kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

TEST_F(VisualTest, ClearWritesColourAndDepthEvenWithDepthWritesOff) {
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
    // A quad writes depth 0.2 everywhere; with depth writes then off, only Clear can reset it.
    draw(fullScreen(0.2f, kRed));
    d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00000000, 1.0f, 0);
    draw(quad(-1, -1, 0, 1, 0.5f, kGreen)); // left half, behind 0.2 but in front of 1.0
    expectPixel(20, 60, {0, 255, 0});
    expectPixel(140, 60, {0, 0, 0});
}

TEST_F(VisualTest, DepthRangeIsZeroToOneWithLessEqual) {
    struct Case {
        float z;
        bool visible;
    };
    // Clip z below 0 or above w is outside the view; depth 1.0 passes against a cleared 1.0.
    const Case cases[] = {{-0.05f, false}, {0.0f, true}, {0.5f, true}, {0.999f, true}, {1.05f, false}};
    for (const Case& c : cases) {
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        draw(fullScreen(c.z, kWhite));
        refresh();
        expectCentre(c.visible ? Rgb{255, 255, 255} : Rgb{0, 0, 0});
        refresh();
    }
    // Nearer wins; equal depth passes (LESSEQUAL); with the depth test off, order decides.
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    draw(fullScreen(0.3f, kRed));
    draw(quad(-1, -1, 0, 1, 0.6f, kGreen));  // behind: hidden
    draw(quad(0, -1, 1, 1, 0.3f, kBlue));    // equal: drawn
    expectPixel(40, 60, {255, 0, 0});
    expectPixel(120, 60, {0, 0, 255});
    refresh();
    for (DWORD off : {DWORD(D3DZB_FALSE)}) d->SetRenderState(D3DRS_ZENABLE, off);
    draw(quad(-1, -1, 0, 1, 0.9f, kGreen));
    expectPixel(40, 60, {0, 255, 0});
    refresh();
    // D3DZB_USEW tests depth like D3DZB_TRUE.
    d->SetRenderState(D3DRS_ZENABLE, D3DZB_USEW);
    draw(quad(0, -1, 1, 1, 0.95f, kWhite));
    expectPixel(120, 60, {0, 0, 255});
}

TEST_F(VisualTest, CullModesFollowClockwiseFronts) {
    // Fan order bottom-left, top-left, top-right, bottom-right runs clockwise on screen.
    auto clockwise = quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.5f, kWhite);
    auto counter = std::vector<TestVertex>(clockwise.rbegin(), clockwise.rend());
    struct Case {
        DWORD cull;
        bool clockwiseVisible, counterVisible;
    };
    const Case cases[] = {{D3DCULL_NONE, true, true}, {D3DCULL_CCW, true, false}, {D3DCULL_CW, false, true}};
    for (const Case& c : cases) {
        d->SetRenderState(D3DRS_CULLMODE, c.cull);
        for (bool cw : {true, false}) {
            d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
            draw(cw ? clockwise : counter);
            bool visible = cw ? c.clockwiseVisible : c.counterVisible;
            SCOPED_TRACE("cull " + std::to_string(c.cull) + (cw ? " clockwise" : " counter-clockwise"));
            expectCentre(visible ? Rgb{255, 255, 255} : Rgb{0, 0, 0});
            refresh();
        }
    }
}

TEST_F(VisualTest, BlendPairsOfTheShow) {
    const D3DCOLOR background = 0xFF4080C0;
    const D3DCOLOR source = 0x80FF4020; // alpha 128
    const float sa = 128 / 255.0f;
    const float bg[3] = {0x40 / 255.0f, 0x80 / 255.0f, 0xC0 / 255.0f};
    const float src[3] = {1.0f, 0x40 / 255.0f, 0x20 / 255.0f};
    struct Case {
        DWORD srcBlend, destBlend;
        bool enable;
        float (*mix)(float s, float dst, float a);
    };
    const Case cases[] = {
        {D3DBLEND_ONE, D3DBLEND_ZERO, false, [](float s, float, float) { return s; }},
        {D3DBLEND_ONE, D3DBLEND_ONE, true, [](float s, float t, float) { return s + t; }},
        {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true, [](float s, float t, float a) { return s * a + t * (1 - a); }},
        {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, true, [](float s, float t, float) { return s * t; }},
    };
    for (const Case& c : cases) {
        d->Clear(0, nullptr, D3DCLEAR_TARGET, background, 1.0f, 0);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, c.enable);
        d->SetRenderState(D3DRS_SRCBLEND, c.srcBlend);
        d->SetRenderState(D3DRS_DESTBLEND, c.destBlend);
        draw(fullScreen(0.5f, source));
        SCOPED_TRACE("blend " + std::to_string(c.srcBlend) + "/" + std::to_string(c.destBlend));
        expectCentre({channel(c.mix(src[0], bg[0], sa)), channel(c.mix(src[1], bg[1], sa)),
                      channel(c.mix(src[2], bg[2], sa))});
        refresh();
    }
}

// Lighting of a quad facing the camera (normal -z) by a point light straight in front of
// it: every corner is at the same distance, so the quad is lit evenly and the expected
// colour follows from the fixed-function formula at one corner.
struct LightCase {
    const char* name;
    bool lightOn;
    bool colorVertex;
    float normalLength;
    float att0, att1, att2;
};

class Lighting : public VisualTest, public ::testing::WithParamInterface<LightCase> {};

TEST_P(Lighting, MatchesTheFixedFunctionFormula) {
    const LightCase& c = GetParam();
    const float vertexDiffuse[3] = {0x80 / 255.0f, 1.0f, 0x40 / 255.0f};
    const float materialDiffuse[3] = {0.2f, 0.4f, 0.6f};
    const float materialAmbient[3] = {0.5f, 0.25f, 1.0f};
    const float emissive[3] = {0.1f, 0.0f, 0.05f};
    const float lightDiffuse[3] = {0.4f, 0.3f, 0.5f};
    const float lightAmbient[3] = {0.2f, 0.1f, 0.3f};
    const float globalAmbient[3] = {0x20 / 255.0f, 0x40 / 255.0f, 0x10 / 255.0f};
    const float lightZ = -10.0f;

    d->SetRenderState(D3DRS_LIGHTING, TRUE);
    d->SetRenderState(D3DRS_AMBIENT, 0x00204010);
    d->SetRenderState(D3DRS_COLORVERTEX, c.colorVertex);
    d->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    D3DMATERIAL9 m;
    m.Diffuse = {materialDiffuse[0], materialDiffuse[1], materialDiffuse[2], 1};
    m.Ambient = {materialAmbient[0], materialAmbient[1], materialAmbient[2], 0};
    m.Emissive = {emissive[0], emissive[1], emissive[2], 0};
    d->SetMaterial(&m);
    D3DLIGHT9 l;
    l.Type = D3DLIGHT_POINT;
    l.Diffuse = {lightDiffuse[0], lightDiffuse[1], lightDiffuse[2], 0};
    l.Ambient = {lightAmbient[0], lightAmbient[1], lightAmbient[2], 0};
    l.Position = {0, 0, lightZ};
    l.Range = D3DLIGHT_RANGE_MAX;
    l.Attenuation0 = c.att0;
    l.Attenuation1 = c.att1;
    l.Attenuation2 = c.att2;
    d->SetLight(0, &l);
    d->LightEnable(0, c.lightOn);

    auto v = fullScreen(0.0f, 0xFF80FF40);
    for (TestVertex& t : v) t.nz = -c.normalLength;
    draw(v);

    // One corner: (1, 1, 0); the light at (0, 0, -10).
    const float dx = -1, dy = -1, dz = lightZ;
    const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float nDotL = std::max(0.0f, -c.normalLength * dz / dist); // normals are not renormalised
    const float att = c.lightOn ? 1.0f / (c.att0 + c.att1 * dist + c.att2 * dist * dist) : 0.0f;
    Rgb want{};
    int* out[3] = {&want.r, &want.g, &want.b};
    for (int i = 0; i < 3; ++i) {
        float diffuse = c.colorVertex ? vertexDiffuse[i] : materialDiffuse[i];
        float lit = emissive[i] + materialAmbient[i] * globalAmbient[i] +
                    att * (materialAmbient[i] * lightAmbient[i] + diffuse * lightDiffuse[i] * nDotL);
        *out[i] = channel(lit);
    }
    expectCentre(want, 4);
    expectPixel(5, 5, want, 4);
}

INSTANTIATE_TEST_SUITE_P(
    Gfx, Lighting,
    ::testing::Values(LightCase{"AmbientOnly", false, true, 1.0f, 1, 0, 0},
                      LightCase{"VertexColourDiffuse", true, true, 1.0f, 1, 0, 0},
                      LightCase{"MaterialDiffuseWithoutColorVertex", true, false, 1.0f, 1, 0, 0},
                      LightCase{"LinearAttenuation", true, true, 1.0f, 0, 0.1f, 0},
                      LightCase{"QuadraticAttenuation", true, true, 1.0f, 0.5f, 0, 0.005f},
                      LightCase{"UnnormalisedNormalLightsBrighter", true, true, 1.6f, 1, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VisualTest, LightsBeyondTheContextsLimitAreIgnoredNotFatal) {
    d->SetRenderState(D3DRS_LIGHTING, TRUE);
    D3DMATERIAL9 m;
    m.Diffuse = {1, 1, 1, 1};
    d->SetMaterial(&m);
    D3DLIGHT9 l;
    l.Type = D3DLIGHT_POINT;
    l.Diffuse = {0.05f, 0.05f, 0.05f, 0};
    l.Position = {0, 0, -10};
    l.Range = D3DLIGHT_RANGE_MAX;
    l.Attenuation0 = 1;
    for (DWORD i = 0; i < 9; ++i) {
        d->SetLight(i, &l);
        d->LightEnable(i, TRUE);
    }
    draw(fullScreen(0.0f, 0xFFFFFFFF));
    // Eight lights of 0.05 at N.L = 10/sqrt(102): the ninth adds nothing.
    const float nDotL = 10.0f / std::sqrt(102.0f);
    int eight = channel(8 * 0.05f * nDotL);
    expectCentre({eight, eight, eight}, 4);
}

TEST_F(VisualTest, StageOperationsAndArguments) {
    IDirect3DTexture9* tex = texture(2, 2, {0x80402010}, 1); // one colour, alpha 0x80
    const float t[4] = {0x40 / 255.0f, 0x20 / 255.0f, 0x10 / 255.0f, 0x80 / 255.0f};
    const float diffuse[3] = {1.0f, 0.5f, 0x40 / 255.0f}; // vertex 0xFFFF8040
    const float factor[3] = {0x10 / 255.0f, 0x20 / 255.0f, 0x30 / 255.0f};
    d->SetTexture(0, tex);
    d->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF102030);
    struct Case {
        const char* name;
        DWORD op, arg1, arg2;
        float (*f)(float tex, float diffuse, float factor);
    };
    const Case cases[] = {
        {"modulate", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, [](float a, float b, float) { return a * b; }},
        {"selectarg1 texture", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, [](float a, float, float) { return a; }},
        {"selectarg1 diffuse", D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE, [](float, float b, float) { return b; }},
        {"add", D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_CURRENT, [](float a, float b, float) { return a + b; }},
        {"tfactor", D3DTOP_MODULATE, D3DTA_TFACTOR, D3DTA_TEXTURE, [](float a, float, float f) { return f * a; }},
    };
    for (const Case& c : cases) {
        d->SetTextureStageState(0, D3DTSS_COLOROP, c.op);
        d->SetTextureStageState(0, D3DTSS_COLORARG1, c.arg1);
        d->SetTextureStageState(0, D3DTSS_COLORARG2, c.arg2);
        draw(fullScreen(0.5f, 0xFFFF8040));
        SCOPED_TRACE(c.name);
        expectCentre({channel(c.f(t[0], diffuse[0], factor[0])), channel(c.f(t[1], diffuse[1], factor[1])),
                      channel(c.f(t[2], diffuse[2], factor[2]))});
        refresh();
    }
}

TEST_F(VisualTest, DisabledStageEndsTheCascade) {
    IDirect3DTexture9* first = texture(2, 2, {0xFF404040}, 1);
    IDirect3DTexture9* second = texture(2, 2, {0xFF102030}, 1);
    IDirect3DTexture9* third = texture(2, 2, {0xFF800000}, 1);
    d->SetTexture(0, first);
    d->SetTexture(1, second);
    d->SetTexture(2, third);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    for (DWORD s : {1u, 2u}) {
        d->SetTextureStageState(s, D3DTSS_COLOROP, D3DTOP_ADD);
        d->SetTextureStageState(s, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(s, D3DTSS_COLORARG2, D3DTA_CURRENT);
    }
    // All three stages: white vertex x 0x40 + 0x102030 + 0x800000.
    draw(fullScreen(0.5f, kWhite));
    expectCentre({0x40 + 0x10 + 0x80, 0x40 + 0x20, 0x40 + 0x30});
    refresh();
    // Stage 1 off turns stage 2 off too.
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    draw(fullScreen(0.5f, kWhite));
    expectCentre({0x40, 0x40, 0x40});
    refresh();
    // Stage 0 off: the diffuse colour alone.
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
    draw(fullScreen(0.5f, 0xFF204060));
    expectCentre({0x20, 0x40, 0x60});
}

// The screen images' stage set-up: colour from the texture, alpha = texture alpha x factor alpha.
void showFadedTexture(IDirect3DDevice9* d, IDirect3DTexture9* tex) {
    d->SetTexture(0, tex);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
}

TEST_F(VisualTest, TextureFactorAlphaFadesAScreenImage) {
    IDirect3DTexture9* tex = texture(2, 2, {0xFFFFFFFF}, 1);
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000080, 1.0f, 0);
    showFadedTexture(d, tex);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d->SetRenderState(D3DRS_TEXTUREFACTOR, 0x7F000000);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    draw(fullScreen(0.0f, 0x00FFFFFF)); // the images' vertex colour: white, alpha 0
    const float a = 0x7F / 255.0f;
    expectCentre({channel(a), channel(a), channel(a + (1 - a) * 0x80 / 255.0f)});
}

TEST_F(VisualTest, FadeAtAlphaZeroLeavesColourButStillWritesDepth) {
    // The overlays' fades (over the picture) and flashes (added onto it) before and after
    // they show; a faint one must still show.
    for (DWORD destBlend : {D3DBLEND_INVSRCALPHA, D3DBLEND_ONE}) {
        SCOPED_TRACE(destBlend);
        if (destBlend == D3DBLEND_ONE) refresh();
        IDirect3DTexture9* tex = texture(2, 2, {kWhite}, 1);
        showFadedTexture(d, tex);
        d->SetRenderState(D3DRS_TEXTUREFACTOR, 0x00000000);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d->SetRenderState(D3DRS_DESTBLEND, destBlend);
        d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040, 1.0f, 0);
        // Left half with depth writes on: invisible, but it hides what lies behind it afterwards.
        draw(quad(-1, -1, 0, 1, 0.0f, kWhite));
        d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        draw(quad(0, -1, 1, 1, 0.0f, kWhite));
        expectPixel(40, 60, {0x20, 0x30, 0x40});
        expectPixel(120, 60, {0x20, 0x30, 0x40});
        refresh();
        d->SetRenderState(D3DRS_TEXTUREFACTOR, 0x10000000);
        draw(quad(0, -1, 1, 1, 0.0f, kWhite));
        const Rgb faint = destBlend == D3DBLEND_ONE ? Rgb{0x30, 0x40, 0x50} : Rgb{0x2E, 0x3D, 0x4C};
        expectPixel(120, 60, faint);
        refresh();
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
        draw(fullScreen(0.5f, kGreen));
        expectPixel(40, 60, {0x20, 0x30, 0x40});
        expectPixel(120, 60, {0, 255, 0});
    }
}

TEST_F(VisualTest, ReflectionVectorAddressesTheEnvironmentMap) {
    // Four texels: top-left red, top-right green, bottom-left blue, bottom-right white.
    IDirect3DTexture9* env = texture(2, 2, {kRed, kGreen, kBlue, kWhite}, 1);
    showTexture(env);
    d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
    // The quad sits 1 unit ahead of the camera and spans 0.01 around the axis, so the view
    // direction is (0, 0, 1) everywhere; the projection blows it up to the whole screen.
    D3DMATRIX projection = DeviceState::identity();
    projection.m[0][0] = projection.m[1][1] = 100.0f;
    projection.m[2][2] = 0.5f;
    d->SetTransform(D3DTS_PROJECTION, &projection);
    struct Case {
        float rx, ry;
        Rgb expected;
    };
    // The normal that reflects (0, 0, 1) into (rx, ry, -sqrt(1 - rx^2 - ry^2)).
    const Case cases[] = {{0.75f, 0.25f, {0, 255, 0}}, {0.25f, 0.75f, {0, 0, 255}}, {0.25f, 0.25f, {255, 0, 0}}};
    for (const Case& c : cases) {
        float rz = -std::sqrt(1 - c.rx * c.rx - c.ry * c.ry);
        float nx = c.rx, ny = c.ry, nz = rz - 1; // proportional to r - u
        float len = std::sqrt(nx * nx + ny * ny + nz * nz);
        auto v = quad(-0.01f, -0.01f, 0.01f, 0.01f, 1.0f, kWhite);
        for (TestVertex& t : v) {
            t.nx = nx / len;
            t.ny = ny / len;
            t.nz = nz / len;
        }
        draw(v);
        SCOPED_TRACE("reflection " + std::to_string(c.rx) + "," + std::to_string(c.ry));
        expectCentre(c.expected);
        refresh();
    }
}

TEST_F(VisualTest, LinearFogAtKnownDepths) {
    const float fovScale = 1.0f; // 90 degrees
    (void)fovScale;
    D3DMATRIX projection = Matrix4::perspectiveFov(90.0f, 4.0f / 3.0f, 1.0f, 1000.0f);
    d->SetTransform(D3DTS_PROJECTION, &projection);
    d->SetRenderState(D3DRS_FOGENABLE, TRUE);
    d->SetRenderState(D3DRS_FOGCOLOR, 0xFFFF0000);
    d->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    d->SetRenderState(D3DRS_FOGSTART, floatToDword(10.0f));
    d->SetRenderState(D3DRS_FOGEND, floatToDword(110.0f));
    for (float depth : {5.0f, 35.0f, 85.0f, 200.0f}) {
        // A quad at this camera depth wide enough to fill the view.
        float s = depth * 2;
        draw(quad(-s, -s, s, s, depth, kBlue));
        float f = std::clamp((110.0f - depth) / 100.0f, 0.0f, 1.0f);
        SCOPED_TRACE("depth " + std::to_string(depth));
        expectCentre({channel(1 - f), 0, channel(f)});
        refresh();
        d->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    }
}

TEST_F(VisualTest, StateBlockReplaysRecordedStatesOnly) {
    d->BeginStateBlock();
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    IDirect3DStateBlock9* block = nullptr;
    ASSERT_EQ(d->EndStateBlock(&block), D3D_OK);

    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF200000, 1.0f, 0);
    // Recording set nothing: this draw is opaque.
    draw(quad(-1, -1, 0, 1, 0.5f, 0xFF004000));
    // A change after recording does not leak into the block.
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    block->Apply();
    draw(quad(0, -1, 1, 1, 0.5f, 0xFF004000));
    expectPixel(40, 60, {0, 0x40, 0});
    expectPixel(120, 60, {0x20, 0x40, 0});
    block->Release();
}

TEST_F(VisualTest, TextureAddressingWrapsOrClamps) {
    // Two texels across: left red, right green; u runs 0..2 over the screen.
    IDirect3DTexture9* tex = texture(2, 1, {kRed, kGreen}, 1);
    showTexture(tex);
    struct Case {
        DWORD mode;
        Rgb atThreeQuartersLeft, atRightEdge;
    };
    // Pixel 100 of 160 samples u = 1.25: wrap gives texel 0 (red), clamp the edge texel (green).
    const Case cases[] = {{D3DTADDRESS_WRAP, {255, 0, 0}, {0, 255, 0}}, {D3DTADDRESS_CLAMP, {0, 255, 0}, {0, 255, 0}}};
    for (const Case& c : cases) {
        d->SetSamplerState(0, D3DSAMP_ADDRESSU, c.mode);
        draw(quad(-1, -1, 1, 1, 0.5f, kWhite, 0, 0, 2, 1));
        SCOPED_TRACE("address " + std::to_string(c.mode));
        expectPixel(100, 60, c.atThreeQuartersLeft);
        expectPixel(158, 60, c.atRightEdge);
        refresh();
    }
}

TEST_F(VisualTest, MipLevelFollowsMinification) {
    // 64 x 64 with a different colour per level, drawn over 16 x 16 pixels: level 2.
    IDirect3DTexture9* tex = texture(64, 64, {kRed, kGreen, kBlue, kWhite, 0xFF808000, 0xFF008080, 0xFF800080}, 0);
    ASSERT_EQ(tex->GetLevelCount(), 7u);
    showTexture(tex);
    const float w = 16.0f / kWidth * 2, h = 16.0f / kHeight * 2;
    struct Case {
        DWORD mip;
        Rgb expected;
    };
    const Case cases[] = {{D3DTEXF_NONE, {255, 0, 0}}, {D3DTEXF_POINT, {0, 0, 255}}};
    for (const Case& c : cases) {
        d->SetSamplerState(0, D3DSAMP_MIPFILTER, c.mip);
        draw(quad(-w / 2, -h / 2, w / 2, h / 2, 0.5f, kWhite));
        SCOPED_TRACE("mip filter " + std::to_string(c.mip));
        expectCentre(c.expected);
        refresh();
    }
}

TEST_F(VisualTest, ImagesLandOnTheirPixelsAsOnTheOriginal) {
    // A texture as wide as the back buffer drawn over the whole screen with the half-texel
    // offset the screen images add: each pixel shows its own texel, none blurs or shifts.
    std::vector<D3DCOLOR> texels(kWidth * 2);
    for (UINT x = 0; x < kWidth; ++x) texels[x] = texels[kWidth + x] = (x % 2) ? kWhite : 0xFF000000;
    IDirect3DTexture9* tex = texture(kWidth, 2, texels, 1);
    showTexture(tex);
    d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    const float du = 0.5f / kWidth, dv = 0.5f / 2;
    draw(quad(-1, -1, 1, 1, 0.5f, kWhite, du, dv, 1 + du, 1 + dv));
    for (UINT x : {0u, 1u, 2u, 77u, 78u, 159u}) expectPixel(x, 60, (x % 2) ? Rgb{255, 255, 255} : Rgb{0, 0, 0}, 8);
    refresh();

    // The same down the screen, with the top row of the texture at the top.
    std::vector<D3DCOLOR> rows(2 * kHeight);
    for (UINT y = 0; y < kHeight; ++y) rows[2 * y] = rows[2 * y + 1] = (y % 2) ? kWhite : (y == 0 ? kRed : 0xFF000000);
    showTexture(texture(2, kHeight, rows, 1));
    const float ru = 0.5f / 2, rv = 0.5f / kHeight;
    draw(quad(-1, -1, 1, 1, 0.5f, kWhite, ru, rv, 1 + ru, 1 + rv));
    expectPixel(80, 0, {255, 0, 0}, 8);
    for (UINT y : {1u, 2u, 59u, 60u, 119u}) expectPixel(80, y, (y % 2) ? Rgb{255, 255, 255} : Rgb{0, 0, 0}, 8);
}

TEST_F(VisualTest, ContentsWrittenAfterTheFirstDrawReachTheNextDraw) {
    // Managed resources keep what was written; a later Lock/Unlock is seen by the next draw.
    IDirect3DTexture9* tex = texture(1, 1, {kRed}, 1);
    showTexture(tex);
    draw(fullScreen(0.5f, kWhite));
    expectCentre({255, 0, 0});
    refresh();
    D3DLOCKED_RECT r;
    ASSERT_EQ(tex->LockRect(0, &r, nullptr, 0), D3D_OK);
    std::memcpy(r.pBits, &kBlue, 4);
    tex->UnlockRect(0);
    draw(fullScreen(0.5f, kWhite));
    expectCentre({0, 0, 255});
    refresh();
    // Evicting managed resources loses nothing.
    ASSERT_EQ(d->EvictManagedResources(), D3D_OK);
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    draw(fullScreen(0.5f, kWhite));
    expectCentre({0, 0, 255});
}

TEST_F(VisualTest, IndexedDrawsStayInsideTheirBuffers) {
    IDirect3DVertexBuffer9* vb = nullptr;
    auto v = fullScreen(0.5f, kGreen);
    ASSERT_EQ(d->CreateVertexBuffer(4 * sizeof(TestVertex), 0, kTestFvf, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    void* data = nullptr;
    vb->Lock(0, 0, &data, 0);
    std::memcpy(data, v.data(), 4 * sizeof(TestVertex));
    vb->Unlock();
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(d->CreateIndexBuffer(18, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
    const std::uint16_t indices[9] = {0, 1, 2, 0, 2, 3, 0, 2, 4}; // the last triangle names a vertex that is not there
    ib->Lock(0, 0, &data, 0);
    std::memcpy(data, indices, sizeof indices);
    ib->Unlock();
    d->SetFVF(kTestFvf);
    d->SetStreamSource(0, vb, 0, sizeof(TestVertex));
    d->SetIndices(ib);
    EXPECT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    EXPECT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 5, 0, 3), D3DERR_INVALIDCALL);
    EXPECT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 6, 2), D3DERR_INVALIDCALL); // past the indices
    EXPECT_EQ(d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3DERR_INVALIDCALL);                 // 6 vertices of 4
    d->SetStreamSource(0, nullptr, 0, 0);
    d->SetIndices(nullptr);
    vb->Release();
    ib->Release();
    expectCentre({0, 255, 0});
}

} // namespace
