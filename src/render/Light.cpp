#include "render/Light.h"

#include <cstring>

void Light::apply(unsigned index) {
    const Vec3 p = worldMatrix().getTranslation();
    std::memset(&light, 0, sizeof light);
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
    light.Range = 1.8446743e19f;  // the square root of the largest finite float
    light.Attenuation0 = 1.0f;
    g_device->SetLight(index, &light);
    g_device->LightEnable(index, TRUE);
}
