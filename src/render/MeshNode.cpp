#include "render/MeshNode.h"

#include "platform/gfx/d3d9.h"
#include "render/VertexBuffer.h"

void MeshNode::draw() {
    if (mesh == nullptr || !visible) return;
    const Matrix4 world = pivot * worldMatrix();
    g_device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&world));
    mesh->draw();
}
