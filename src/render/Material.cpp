/*
 * Turns material fields into device state. recordStateBlock captures blending, culling, depth,
 * lighting, specular and texture stages in a state block. apply sets the D3DMATERIAL9 colours
 * directly on each call, then replays the block, recording it on first use. Field changes made
 * after the first apply reach the device only after another recordStateBlock. defaultMaterial is
 * created once and never freed.
 */
#include "render/Material.h"

namespace {

void renderState(D3DRENDERSTATETYPE state, DWORD value) { g_device->SetRenderState(state, value); }

void stageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) {
    g_device->SetTextureStageState(stage, state, value);
}

}  // namespace

bool Material::hasSpecularHighlights() const {
    // For example, shinyness 0.5 with a black specular colour gives false.
    return shinyness != 0.0f && (specular.r != 0.0f || specular.g != 0.0f || specular.b != 0.0f);
}

void Material::recordStateBlock() {
    // Releasing first keeps a re-record from losing the previous block.
    release();
    g_device->BeginStateBlock();

    // ONE and ZERO draw the source over the destination unchanged, so blending is switched off
    // instead of set.
    if (srcBlend == D3DBLEND_ONE && dstBlend == D3DBLEND_ZERO) {
        renderState(D3DRS_ALPHABLENDENABLE, FALSE);
    } else {
        renderState(D3DRS_SRCBLEND, static_cast<DWORD>(srcBlend));
        renderState(D3DRS_DESTBLEND, static_cast<DWORD>(dstBlend));
        renderState(D3DRS_ALPHABLENDENABLE, TRUE);
    }
    renderState(D3DRS_CULLMODE, static_cast<DWORD>(cullMode));
    // A lit material leaves lighting as the scene (or an unlit material before it) set it.
    if (!lighting) renderState(D3DRS_LIGHTING, FALSE);
    renderState(D3DRS_ZENABLE, static_cast<DWORD>(zbufferMode));
    renderState(D3DRS_ZWRITEENABLE, zbufferTest ? TRUE : FALSE);
    renderState(D3DRS_NORMALIZENORMALS, FALSE);
    renderState(D3DRS_COLORVERTEX, TRUE);
    renderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    renderState(D3DRS_SPECULARENABLE, hasSpecularHighlights() ? TRUE : FALSE);
    renderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);

    // stage counts the stages in use: the texture takes stage 0 and the envmap the next one. The
    // first unused stage is disabled so that later stages set elsewhere take no part. With only an
    // envmap, it goes to stage 0 and stage 1 is disabled.
    DWORD stage = 0;
    if (texture != nullptr) {
        stageState(0, D3DTSS_TEXCOORDINDEX, 0);
        stageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        stageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        stageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
        stageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        stageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        stageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        g_device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        g_device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
        g_device->SetTexture(0, texture->texture);
        stage = 1;
    }
    if (envmap != nullptr) {
        // No texture transform: the reflection vector's first two components address the map.
        stageState(stage, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
        // The reflection is added to the colour so far, and the alpha is left as it was.
        stageState(stage, D3DTSS_COLOROP, D3DTOP_ADD);
        stageState(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        stageState(stage, D3DTSS_COLORARG2, D3DTA_CURRENT);
        stageState(stage, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        stageState(stage, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
        g_device->SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        g_device->SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
        g_device->SetTexture(stage, envmap->texture);
        ++stage;
    }
    stageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
    stageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    g_device->SetTexture(stage, nullptr);

    g_device->EndStateBlock(&stateBlock);
}

void Material::apply(bool ambientEmissive, bool diffuseSpecular) {
    // The zeroed struct leaves any half not asked for black.
    D3DMATERIAL9 m{};
    if (ambientEmissive) {
        m.Ambient.r = ambient.r;
        m.Ambient.g = ambient.g;
        m.Ambient.b = ambient.b;
        m.Emissive.r = emissive.r;
        m.Emissive.g = emissive.g;
        m.Emissive.b = emissive.b;
    }
    if (diffuseSpecular) {
        m.Diffuse.r = diffuse.r;
        m.Diffuse.g = diffuse.g;
        m.Diffuse.b = diffuse.b;
        m.Diffuse.a = diffuse.a;
        // Scaling by shinyness means a shinyness of 0 gives no specular colour.
        m.Specular.r = specular.r * shinyness;
        m.Specular.g = specular.g * shinyness;
        m.Specular.b = specular.b * shinyness;
        m.Power = power;
    }
    g_device->SetMaterial(&m);
    if (stateBlock == nullptr) recordStateBlock();
    // If recording left no block, nothing is replayed and the next apply tries again.
    if (stateBlock != nullptr) stateBlock->Apply();
}

void Material::release() {
    if (stateBlock != nullptr) {
        stateBlock->Release();
        stateBlock = nullptr;
    }
}

Material& defaultMaterial() {
    // Never destroyed: its state block, once recorded, belongs to a device that is gone by the
    // time static objects are torn down. The process's end reclaims both.
    static Material* const material = new Material();
    return *material;
}
