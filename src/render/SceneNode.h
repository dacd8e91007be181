#pragma once

#include "core/Matrix4.h"
#include "core/Transform.h"

// scaling(scale) * rotationQuaternion(rotation) * translation(position): scale first, then
// rotate, then move.
Matrix4 compose(Vec3 position, const Quaternion& rotation, Vec3 scale);

// The view matrix of a camera at eye looking at target, turned by roll radians about the
// viewing axis. The side axis is forward x up, so +x of the world appears on the left of the
// screen; stored camera choreography was authored against this mirrored view, so it stays.
// A target equal to the eye, or straight above or below it, gives non-finite values.
Matrix4 lookAt(Vec3 eye, Vec3 target, float roll);

// A transform with an optional parent. Objects, lights and cameras of a scene are nodes; the
// parent is not owned.
class SceneNode {
public:
    Transform transform;
    SceneNode* parent = nullptr;

    explicit SceneNode(SceneNode* parent_ = nullptr) : parent(parent_) {}
    virtual ~SceneNode() = default;

    // The node's own matrix: compose of its transform (a camera gives its look-at matrix).
    virtual Matrix4 localMatrix() const;
    // The node's own matrix followed by each ancestor's own matrix, nearest first.
    Matrix4 worldMatrix() const;
};
