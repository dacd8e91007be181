/*
 * Builds the 4x4 matrices in the device's layout: identity, translation, scale, Euler and
 * quaternion rotations, a left-handed perspective, and the row-by-column product. Each factory
 * starts from the member default of all zeros and sets only the elements it needs, so every other
 * entry stays 0. Products follow the row-vector convention, so preMultiply(B) makes B apply before
 * the matrix already held.
 */
#include <cmath>

#include "core/Matrix4.h"

// Each element is computed in the written order: its single-precision rounding is part of
// the result.

Matrix4 Matrix4::identity() {
    Matrix4 r;
    for (int i = 0; i < 4; ++i) r.m[i][i] = 1.0f;
    return r;
}

// Translation sits in the fourth row because vectors multiply from the left: the point (0,0,0,1)
// times this matrix gives (t.x, t.y, t.z, 1).
Matrix4 Matrix4::translation(Vec3 t) {
    Matrix4 r = identity();
    r.m[3][0] = t.x;
    r.m[3][1] = t.y;
    r.m[3][2] = t.z;
    return r;
}

Matrix4 Matrix4::scaling(Vec3 s) {
    Matrix4 r;
    r.m[0][0] = s.x;
    r.m[1][1] = s.y;
    r.m[2][2] = s.z;
    r.m[3][3] = 1.0f;
    return r;
}

// The terms are RotX*RotY*RotZ multiplied out for row vectors, so X applies first. At all-zero
// angles every cosine is 1 and every sine is 0, which gives the identity.
Matrix4 Matrix4::rotationEuler(Vec3 angles) {
    const float cx = std::cos(angles.x), sx = std::sin(angles.x);
    const float cy = std::cos(angles.y), sy = std::sin(angles.y);
    const float cz = std::cos(angles.z), sz = std::sin(angles.z);
    Matrix4 r;
    r.m[0][0] = cy * cz;
    r.m[0][1] = cy * sz;
    r.m[0][2] = -sy;
    r.m[1][0] = sx * sy * cz - cx * sz;
    r.m[1][1] = sx * sy * sz + cx * cz;
    r.m[1][2] = sx * cy;
    r.m[2][0] = cx * sy * cz + sx * sz;
    r.m[2][1] = cx * sy * sz - sx * cz;
    r.m[2][2] = cx * cy;
    r.m[3][3] = 1.0f;
    return r;
}

// For the default quaternion (0,0,0,1) every cross term vanishes and the diagonal is 1, so the
// result is the identity.
Matrix4 Matrix4::rotationQuaternion(const Quaternion& q) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    Matrix4 r;
    r.m[0][0] = 1.0f - 2.0f * (y * y + z * z);
    r.m[0][1] = 2.0f * (x * y + w * z);
    r.m[0][2] = 2.0f * (x * z - w * y);
    r.m[1][0] = 2.0f * (x * y - w * z);
    r.m[1][1] = 1.0f - 2.0f * (x * x + z * z);
    r.m[1][2] = 2.0f * (y * z + w * x);
    r.m[2][0] = 2.0f * (x * z + w * y);
    r.m[2][1] = 2.0f * (y * z - w * x);
    r.m[2][2] = 1.0f - 2.0f * (x * x + y * y);
    r.m[3][3] = 1.0f;
    return r;
}

// 0.017453292 converts degrees to radians. At 90 degrees the half-angle tangent is 1, so yScale is
// 1.
Matrix4 Matrix4::perspectiveFov(float fovDegrees, float aspect, float zNear, float zFar) {
    const float yScale = 1.0f / std::tan(fovDegrees * 0.017453292f * 0.5f);
    Matrix4 r;
    r.m[0][0] = yScale / aspect;
    r.m[1][1] = yScale;
    // After the divide by w, which element [2][3] sets to the view z, view depth zNear maps to 0
    // and zFar maps to 1.
    r.m[2][2] = zFar / (zFar - zNear);
    r.m[2][3] = 1.0f;
    r.m[3][2] = -zNear * zFar / (zFar - zNear);
    return r;
}

Matrix4 Matrix4::operator*(const Matrix4& b) const {
    Matrix4 r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            // The sum is seeded with the k = 0 product rather than 0.0f, and k = 1..3 are then
            // added in order.
            float sum = m[i][0] * b.m[0][j];
            for (int k = 1; k < 4; ++k) sum += m[i][k] * b.m[k][j];
            r.m[i][j] = sum;
        }
    }
    return r;
}

void Matrix4::preMultiply(const Matrix4& b) { *this = b * *this; }
