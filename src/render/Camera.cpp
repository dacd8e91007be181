#include "render/Camera.h"

#include "platform/gfx/d3d9.h"

Matrix4 Camera::localMatrix() const {
    const Vec3 point = target != nullptr ? target->worldMatrix().getTranslation() : Vec3{0.0f, 0.0f, 0.0f};
    return lookAt(transform.position, point, roll);
}

void Camera::apply() {
    const Matrix4 projection = Matrix4::perspectiveFov(fov, 4.0f / 3.0f, nearPlane, farPlane);
    g_device->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(&projection));
    const Matrix4 view = worldMatrix();
    g_device->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(&view));
}
