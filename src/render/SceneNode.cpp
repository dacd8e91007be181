/*
 * Matrix maths for nodes. compose builds a matrix that scales, rotates and then moves. lookAt
 * builds a view matrix from an orthonormal basis, a roll and the eye's translation. worldMatrix
 * chains a node's local matrix with those of its ancestors.
 */
#include "render/SceneNode.h"

#include <cmath>

namespace {

Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// No guard against zero length: a degenerate direction yields non-finite values, as callers
// are told.
Vec3 normalise(Vec3 v) {
    const float inv = 1.0f / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return v * inv;
}

}  // namespace

Matrix4 compose(Vec3 position, const Quaternion& rotation, Vec3 scale) {
    return Matrix4::scaling(scale) * Matrix4::rotationQuaternion(rotation) * Matrix4::translation(position);
}

Matrix4 lookAt(Vec3 eye, Vec3 target, float roll) {
    const Vec3 up{0.0f, 1.0f, 0.0f};
    const Vec3 f = normalise(target - eye);
    // cross(cross(f, up), f) equals up minus its part along f, giving the world up bent
    // perpendicular to the viewing direction.
    const Vec3 u = normalise(cross(cross(f, up), f));
    const Vec3 s = normalise(cross(f, u));

    Matrix4 v = Matrix4::identity();
    v.m[0][0] = s.x;
    v.m[0][1] = u.x;
    v.m[0][2] = f.x;
    v.m[1][0] = s.y;
    v.m[1][1] = u.y;
    v.m[1][2] = f.y;
    v.m[2][0] = s.z;
    v.m[2][1] = u.z;
    v.m[2][2] = f.z;

    // Roll turns the basis about the viewing axis. Translation by -eye is premultiplied so that
    // points are moved to the eye first.
    Matrix4 result = v * Matrix4::rotationEuler({0.0f, 0.0f, roll});
    result.preMultiply(Matrix4::translation(-eye));
    return result;
}

Matrix4 SceneNode::localMatrix() const {
    return compose(transform.position, transform.rotation, transform.scale);
}

Matrix4 SceneNode::worldMatrix() const {
    Matrix4 m = localMatrix();
    // Each parent multiplies on the right, so its matrix acts after the child's, up to the root.
    for (const SceneNode* p = parent; p != nullptr; p = p->parent) m = m * p->localMatrix();
    return m;
}
