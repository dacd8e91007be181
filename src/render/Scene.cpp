/*
 * Draws a scene in one pass: ambient light, lighting and fog first, then the camera and lights,
 * then objects in list order. Fog is switched off at the end so that later drawing is not fogged.
 */
#include "render/Scene.h"

#include <bit>

#include "platform/gfx/d3d9.h"

void Scene::draw(unsigned cameraIndex, bool clear) {
    if (clear) g_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0);
    g_device->SetRenderState(D3DRS_AMBIENT, ambient.toArgb());
    // Lighting is on only when the scene has lights.
    g_device->SetRenderState(D3DRS_LIGHTING, lights.empty() ? FALSE : TRUE);
    g_device->SetRenderState(D3DRS_FOGENABLE, fogEnable ? TRUE : FALSE);
    if (fogEnable) {
        g_device->SetRenderState(D3DRS_FOGCOLOR, fogColor.toArgb());
        g_device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
        // The device takes the fog distances as the bits of floats.
        g_device->SetRenderState(D3DRS_FOGSTART, std::bit_cast<DWORD>(fogStart));
        g_device->SetRenderState(D3DRS_FOGEND, std::bit_cast<DWORD>(fogEnd));
    }
    if (cameraIndex < cameras.size()) cameras[cameraIndex]->apply();

    unsigned i = 0;
    for (Light* light : lights) light->apply(i++);
    // Lights from the list's length up to 7 are switched off so that lights from an earlier draw
    // do not linger; with 8 or more lights this loop does nothing.
    for (; i < 8; ++i) g_device->LightEnable(i, FALSE);

    for (MeshNode* object : objects) object->draw();
    g_device->SetRenderState(D3DRS_FOGENABLE, FALSE);
}
