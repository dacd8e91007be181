/*
 * Draws a node's mesh with the pivot applied before the node's world matrix; a hidden or meshless
 * node leaves the device untouched.
 */
#include "render/MeshNode.h"

#include "platform/gfx/d3d9.h"
#include "render/VertexBuffer.h"

void MeshNode::draw() {
    if (mesh == nullptr || !visible) return;
    const D3DMATRIX world(pivot * worldMatrix());
    g_device->SetTransform(D3DTS_WORLD, &world);
    mesh->draw();
}
