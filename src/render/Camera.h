#pragma once

#include "render/SceneNode.h"

// A look-at camera with a perspective projection for the 4:3 screen.
class Camera : public SceneNode {
public:
    float fov = 60.0f;  // vertical, degrees
    float nearPlane = 1.0f;
    float farPlane = 2000.0f;
    SceneNode* target = nullptr;  // looked at; null looks at the world origin; not owned
    float roll = 0.0f;            // radians about the viewing axis

    explicit Camera(SceneNode* parent_ = nullptr) : SceneNode(parent_) {}

    // lookAt from the camera's own position (not its world position) to the target's world
    // position.
    Matrix4 localMatrix() const override;
    // Sets the projection and the view (worldMatrix()).
    virtual void apply();
};
