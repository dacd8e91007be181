/*
 * Builds the camera's matrices. localMatrix looks from the camera's own position toward the target
 * node's world position, or toward the origin. apply gives the device a 4:3 perspective
 * projection, then the view from worldMatrix, which composes any parent nodes after the look-at.
 */
#include "render/Camera.h"

#include "platform/gfx/d3d9.h"

Matrix4 Camera::localMatrix() const {
    const Vec3 point = target != nullptr ? target->worldMatrix().getTranslation() : Vec3{0.0f, 0.0f, 0.0f};
    return lookAt(transform.position, point, roll);
}

void Camera::apply() {
    const D3DMATRIX projection(Matrix4::perspectiveFov(fov, 4.0f / 3.0f, nearPlane, farPlane));
    g_device->SetTransform(D3DTS_PROJECTION, &projection);
    const D3DMATRIX view(worldMatrix());
    g_device->SetTransform(D3DTS_VIEW, &view);
}
