#pragma once

#include "core/Matrix4.h"
#include "render/SceneNode.h"

class VertexBuffer;

// A scene node that draws one vertex buffer (a loaded mesh or an effect's triangles) at its
// world position.
class MeshNode : public SceneNode {
public:
    VertexBuffer* mesh = nullptr;  // not owned
    bool visible = true;
    Matrix4 pivot = Matrix4::identity();  // applied first, in the node's own space

    explicit MeshNode(VertexBuffer* mesh_ = nullptr, SceneNode* parent_ = nullptr)
        : SceneNode(parent_), mesh(mesh_) {}

    // Sets the world transform pivot * worldMatrix() and draws the mesh; a node without a
    // mesh, or hidden, does nothing.
    void draw();
};
