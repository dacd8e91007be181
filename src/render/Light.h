#pragma once

#include "core/ColorF.h"
#include "platform/gfx/d3d9.h"
#include "render/SceneNode.h"

// A point light placed by its node, shining equally far at any distance.
class Light : public SceneNode {
public:
    ColorF ambient{0.05f, 0.05f, 0.05f, 1.0f};
    ColorF diffuse{1.0f, 1.0f, 1.0f, 1.0f};
    ColorF specular{0.0f, 0.0f, 0.0f, 1.0f};  // read from scene files; not given to the device
    D3DLIGHT9 light{};                         // rebuilt by every apply

    explicit Light(SceneNode* parent_ = nullptr) : SceneNode(parent_) {}

    // Sets and enables device light `index` at the node's world position.
    void apply(unsigned index);
};
