#include <gtest/gtest.h>

#include <cmath>

#include "core/Matrix4.h"
#include "core/Transform.h"

namespace {

Matrix4 rotX(float a) {
    Matrix4 m = Matrix4::identity();
    m.m[1][1] = std::cos(a);
    m.m[1][2] = std::sin(a);
    m.m[2][1] = -std::sin(a);
    m.m[2][2] = std::cos(a);
    return m;
}
Matrix4 rotY(float a) {
    Matrix4 m = Matrix4::identity();
    m.m[0][0] = std::cos(a);
    m.m[0][2] = -std::sin(a);
    m.m[2][0] = std::sin(a);
    m.m[2][2] = std::cos(a);
    return m;
}
Matrix4 rotZ(float a) {
    Matrix4 m = Matrix4::identity();
    m.m[0][0] = std::cos(a);
    m.m[0][1] = std::sin(a);
    m.m[1][0] = -std::sin(a);
    m.m[1][1] = std::cos(a);
    return m;
}

void expectNear(const Matrix4& a, const Matrix4& b, float tol, const char* what) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], tol) << what << " [" << i << "][" << j << "]";
}

TEST(Matrix4, EulerOrdersDiffer) {
    const Vec3 angles[] = {{0.3f, -1.1f, 2.0f}, {1.5f, 0.2f, -0.7f}, {-2.9f, 0.9f, 0.4f}};
    for (const Vec3& a : angles) {
        // rotationEuler: about X first, then Y, then Z.
        expectNear(Matrix4::rotationEuler(a), rotX(a.x) * rotY(a.y) * rotZ(a.z), 1e-5f, "rotationEuler");
        // fromEuler: about Z first, then Y, then X.
        expectNear(Matrix4::rotationQuaternion(Quaternion::fromEuler(a)), rotZ(a.z) * rotY(a.y) * rotX(a.x), 1e-5f,
                   "fromEuler");
    }
    // The two orders really are different rotations for these angles.
    const Matrix4 e = Matrix4::rotationEuler(angles[0]);
    const Matrix4 q = Matrix4::rotationQuaternion(Quaternion::fromEuler(angles[0]));
    EXPECT_GT(std::fabs(e.m[0][1] - q.m[0][1]) + std::fabs(e.m[2][0] - q.m[2][0]), 0.1f);
}

TEST(Matrix4, RotationQuaternionDoesNotNormalise) {
    EXPECT_EQ(Matrix4::rotationQuaternion(Quaternion::raw(0, 0, 0, 0.5f)), Matrix4::identity());

    // A blended half-length rotation about Z mixes with the identity.
    const Matrix4 m = Matrix4::rotationQuaternion(Quaternion::raw(0, 0, 0.5f, 0.5f));
    EXPECT_FLOAT_EQ(m.m[0][0], 0.5f);
    EXPECT_FLOAT_EQ(m.m[0][1], 0.5f);
    EXPECT_FLOAT_EQ(m.m[1][0], -0.5f);
    EXPECT_FLOAT_EQ(m.m[2][2], 1.0f);
}

TEST(Matrix4, PerspectiveFovLeftHanded) {
    const Matrix4 p = Matrix4::perspectiveFov(90.0f, 4.0f / 3.0f, 1.0f, 101.0f);
    const float yScale = 1.0f / std::tan(90.0f * 0.017453292f * 0.5f);
    EXPECT_FLOAT_EQ(p.m[0][0], yScale / (4.0f / 3.0f));
    EXPECT_FLOAT_EQ(p.m[1][1], yScale);
    EXPECT_FLOAT_EQ(p.m[2][2], 101.0f / 100.0f);
    EXPECT_FLOAT_EQ(p.m[2][3], 1.0f);
    EXPECT_FLOAT_EQ(p.m[3][2], -101.0f / 100.0f);
    EXPECT_EQ(p.m[3][3], 0.0f);
    int zeros = 0;
    for (auto& row : p.m)
        for (float v : row) zeros += v == 0.0f;
    EXPECT_EQ(zeros, 11);
    // Points on the near and far planes land at depth 0 and 1 after the divide by w.
    for (float z : {1.0f, 101.0f}) {
        const float clipZ = z * p.m[2][2] + p.m[3][2];
        const float clipW = z * p.m[2][3];
        EXPECT_NEAR(clipZ / clipW, z == 1.0f ? 0.0f : 1.0f, 1e-6f);
    }
}

TEST(Matrix4, ProductAppliesLeftFirst) {
    const Matrix4 t = Matrix4::translation({1, 2, 3});
    const Matrix4 s = Matrix4::scaling({2, 2, 2});
    // Scale first, then translate: the translation row is untouched by the scale.
    EXPECT_EQ((s * t).getTranslation(), Vec3(1, 2, 3));
    // Translate first, then scale: the translation is scaled too.
    EXPECT_EQ((t * s).getTranslation(), Vec3(2, 4, 6));

    Matrix4 m = t;
    m.preMultiply(s);
    EXPECT_EQ(m, s * t);
}

TEST(CoreLayout, TransformDefault) {
    const Transform t;
    EXPECT_EQ(t.position, Vec3(0, 0, 0));
    EXPECT_EQ(t.rotation, Quaternion::raw(0, 0, 0, 1));
    EXPECT_EQ(t.scale, Vec3(1, 1, 1));
}

TEST(Vec3, FaceNormalPointsToTheClockwiseSide) {
    // Seen from -z looking towards +z (the device's default view), a, b, c run clockwise.
    const Vec3 n = Vec3::faceNormal({0, 0, 0}, {0, 1, 0}, {1, 0, 0});
    EXPECT_FLOAT_EQ(n.x, 0.0f);
    EXPECT_FLOAT_EQ(n.y, 0.0f);
    EXPECT_FLOAT_EQ(n.z, -1.0f);
    // Seen from below (-y), (1,1,1), (3,1,1), (1,1,5) run clockwise; the normal is unit length.
    const Vec3 m = Vec3::faceNormal({1, 1, 1}, {3, 1, 1}, {1, 1, 5});
    EXPECT_FLOAT_EQ(m.x, 0.0f);
    EXPECT_FLOAT_EQ(m.y, -1.0f);
    EXPECT_FLOAT_EQ(m.z, 0.0f);
}

}  // namespace
