/*
 * Rebuilds the device light from the node on every apply. Zeroing it first leaves specular colour
 * and the other attenuation factors at zero. A constant attenuation of 1 at maximum range gives
 * the same intensity at any distance.
 */
#include "render/Light.h"

void Light::apply(unsigned index) {
    const Vec3 p = worldMatrix().getTranslation();
    light = D3DLIGHT9{};
    light.Type = D3DLIGHT_POINT;
    light.Diffuse.r = diffuse.r;
    light.Diffuse.g = diffuse.g;
    light.Diffuse.b = diffuse.b;
    light.Ambient.r = ambient.r;
    light.Ambient.g = ambient.g;
    light.Ambient.b = ambient.b;
    light.Position.x = p.x;
    light.Position.y = p.y;
    light.Position.z = p.z;
    light.Range = D3DLIGHT_RANGE_MAX;
    light.Attenuation0 = 1.0f;
    g_device->SetLight(index, &light);
    g_device->LightEnable(index, TRUE);
}
