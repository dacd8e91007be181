#include "render/ScreenImage.h"

#include <cstring>
#include <string>

#include "core/Matrix4.h"

namespace {

constexpr std::uint32_t white = 0x00FFFFFF;

// A fan over the corners bottom left, top left, top right, bottom right.
void makeQuad(ScreenVertex (&quad)[4], float left, float bottom, float right, float top, float u, float v) {
    quad[0] = {{left, bottom, 0.0f}, white, u, v + 1.0f};
    quad[1] = {{left, top, 0.0f}, white, u, v};
    quad[2] = {{right, top, 0.0f}, white, u + 1.0f, v};
    quad[3] = {{right, bottom, 0.0f}, white, u + 1.0f, v + 1.0f};
}

void setTransform(D3DTRANSFORMSTATETYPE which, const Matrix4& m) {
    const D3DMATRIX matrix(m);
    g_device->SetTransform(which, &matrix);
}

}  // namespace

ScreenImage::ScreenImage(Texture* source_, float halfSize_) : halfSize(halfSize_), source(source_) {
    D3DSURFACE_DESC desc{};
    source->texture->GetLevelDesc(0, &desc);
    width = static_cast<std::int32_t>(desc.Width);
    height = static_cast<std::int32_t>(desc.Height);
}

ScreenImage::~ScreenImage() {
    if (deviceBuffer != nullptr) deviceBuffer->Release();
}

void ScreenImage::drawQuad(std::uint32_t srcBlend, std::uint32_t dstBlend, float alpha) {
    ScreenVertex quad[4];
    makeQuad(quad, -halfSize, -halfSize, halfSize, halfSize, u, v);
    draw(quad, srcBlend, dstBlend, alpha);
}

void ScreenImage::drawStrip(std::uint32_t srcBlend, std::uint32_t dstBlend, float scroll, float heightPosition,
                            float alpha) {
    u = (scroll + 0.5f) / static_cast<float>(width);
    v = (1.0f / static_cast<float>(height)) * 0.5f;
    const float hx = static_cast<float>(width) * 0.00125f * 3.0f;
    const float hy = static_cast<float>(height) * 0.0016666667f * 3.0f;
    const float yc = -(heightPosition * 0.0016666667f);
    ScreenVertex quad[4];
    makeQuad(quad, -hx, yc - hy, hx, yc + hy, u, v);
    draw(quad, srcBlend, dstBlend, alpha);
}

void ScreenImage::draw(const ScreenVertex (&quad)[4], std::uint32_t srcBlend, std::uint32_t dstBlend, float alpha) {
    if (deviceBuffer == nullptr) {
        if (g_device->CreateVertexBuffer(sizeof quad, 0, ScreenVertex::fvf, D3DPOOL_MANAGED, &deviceBuffer, nullptr) !=
            D3D_OK) {
            deviceBuffer = nullptr;
            throw std::string("failed to create vertex buffer");
        }
    }
    // Without the four vertices written the draw would show stale or undefined geometry.
    void* dest = nullptr;
    if (deviceBuffer->Lock(0, 0, &dest, 0) != D3D_OK) return;
    std::memcpy(dest, quad, sizeof quad);
    deviceBuffer->Unlock();

    if (alpha < 0.0f) alpha = 0.0f;
    if (alpha > 1.0f) alpha = 1.0f;

    g_device->SetTexture(0, source->texture);
    g_device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    g_device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    g_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    g_device->SetRenderState(D3DRS_TEXTUREFACTOR, static_cast<DWORD>(static_cast<int>(alpha * 255.0f)) << 24);
    g_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    g_device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    g_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    g_device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    g_device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    g_device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);

    const Matrix4 identity = Matrix4::identity();
    setTransform(D3DTS_PROJECTION, identity);
    setTransform(D3DTS_VIEW, identity);
    setTransform(D3DTS_WORLD, identity);
    setTransform(D3DTS_WORLD, Matrix4::scaling({scaleX, scaleY, 1.0f}) * Matrix4::translation({x, -y, 0.0f}));

    g_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    g_device->SetRenderState(D3DRS_LIGHTING, FALSE);
    if (srcBlend == D3DBLEND_ONE && dstBlend == D3DBLEND_ZERO) {
        g_device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    } else {
        g_device->SetRenderState(D3DRS_SRCBLEND, srcBlend);
        g_device->SetRenderState(D3DRS_DESTBLEND, dstBlend);
        g_device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    }

    g_device->SetFVF(ScreenVertex::fvf);
    g_device->SetStreamSource(0, deviceBuffer, 0, sizeof(ScreenVertex));
    g_device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
    g_device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}
