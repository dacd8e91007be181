#pragma once

#include "core/Quaternion.h"
#include "core/Vec3.h"

// A 4x4 matrix in the device's layout: row-major, row vectors (v' = v * M), translation in
// the fourth row. In a chain A * B, A is applied first.
struct Matrix4 {
    float m[4][4] = {};

    static Matrix4 identity();
    static Matrix4 translation(Vec3 t);
    static Matrix4 scaling(Vec3 s);
    // RotX(x) * RotY(y) * RotZ(z): about X first, the opposite order to Quaternion::fromEuler.
    static Matrix4 rotationEuler(Vec3 angles);
    // Uses q unchanged: a quaternion shorter than unit length mixes the rotation with the identity.
    static Matrix4 rotationQuaternion(const Quaternion& q);
    // Left-handed perspective with the field of view in degrees.
    static Matrix4 perspectiveFov(float fovDegrees, float aspect, float zNear, float zFar);

    Matrix4 operator*(const Matrix4& b) const;
    // Replaces this matrix M by B * M.
    void preMultiply(const Matrix4& b);

    Vec3 getTranslation() const { return {m[3][0], m[3][1], m[3][2]}; }
    bool operator==(const Matrix4&) const = default;
};

static_assert(sizeof(Matrix4) == 64, "Matrix4 must match the device's matrix layout");
