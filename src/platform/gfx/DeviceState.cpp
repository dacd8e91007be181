/*
 * Holds the fixed-function state's starting values and the helpers that read it. dwordToFloat and
 * floatToDword copy bits between DWORD slots and floats, which is how float render states such as
 * fog end and density are stored. The constructor sets the non-zero defaults for the render, stage
 * and sampler states. Any slot it does not name keeps the member's own initial value.
 */
#include "platform/gfx/DeviceState.h"

#include <cstring>

float dwordToFloat(DWORD bits) {
    // memcpy rather than a pointer cast keeps the reinterpretation defined. For example, 1.0f and
    // 0x3F800000 map to each other.
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

DWORD floatToDword(float value) {
    DWORD bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

D3DMATRIX DeviceState::identity() {
    D3DMATRIX m;
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    return m;
}

D3DMATRIX DeviceState::transform(D3DTRANSFORMSTATETYPE state) const {
    switch (state) {
    case D3DTS_WORLD: return world;
    case D3DTS_VIEW: return view;
    case D3DTS_PROJECTION: return projection;
    // Texture and other transforms read back as the identity.
    default: return identity();
    }
}

D3DLIGHT9 DeviceState::defaultLight() {
    // Used when LightEnable switches on an index that was never given a light: a directional light
    // with white diffuse, pointing along +z.
    D3DLIGHT9 l;
    l.Type = D3DLIGHT_DIRECTIONAL;
    l.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    l.Direction = {0.0f, 0.0f, 1.0f};
    return l;
}

DeviceState::DeviceState() : world(identity()), view(identity()), projection(identity()) {
    auto& rs = renderStates;
    rs[D3DRS_ZENABLE] = D3DZB_TRUE; // a depth buffer always comes with the back buffer
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = TRUE;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_FOGEND] = floatToDword(1.0f);
    rs[D3DRS_FOGDENSITY] = floatToDword(1.0f);
    rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    rs[D3DRS_LIGHTING] = TRUE;
    rs[D3DRS_COLORVERTEX] = TRUE;
    rs[D3DRS_LOCALVIEWER] = TRUE;
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    rs[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
    rs[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;

    for (DWORD s = 0; s < D3DMAXSTAGES; ++s) {
        auto& ts = stageStates[s];
        // Stage 0 modulates the texture colour with the current colour and takes its alpha from
        // the texture. Later stages start disabled, so a fresh device blends at most one texture.
        // Each stage reads the coordinate set matching its own index.
        ts[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        ts[D3DTSS_TEXCOORDINDEX] = s;
        ts[D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_DISABLE;

        auto& ss = samplerStates[s];
        ss[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
        ss[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
        // Point filtering with no mip filter, so a fresh texture samples level 0 only.
        ss[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
        ss[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        ss[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    }
}
