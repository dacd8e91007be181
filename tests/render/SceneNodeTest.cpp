/*
 * Checks where compose, SceneNode world matrices, lookAt and Camera send points, and so checks the
 * render geometry. transformPoint treats a point as a row vector with w = 1 and row 3 as the
 * translation, and every expected value below follows that convention. Most checks are rows of
 * geometryCases that one loop runs. Exact matrix equality, degenerate lookAt input and the
 * camera's use of its parent each have their own test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "render/Camera.h"
#include "render/SceneNode.h"

namespace {

// The fourth column is never read, so only the affine part is applied and there is no divide by w.
Vec3 transformPoint(const Matrix4& m, Vec3 p) {
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}

// The half-angle cosine and sine give a rotation by angle about Y. A quarter turn takes (2, 0, 0)
// to (0, 0, -2), which is what the second case needs.
Quaternion aboutY(float angle) { return Quaternion(std::cos(angle / 2), 0.0f, std::sin(angle / 2), 0.0f); }

// Each case builds a matrix and says where a point must land under it.
struct GeometryCase {
    const char* what;
    // Captureless lambdas convert to this pointer type. Each case therefore builds its matrix only
    // when the loop calls it, and any nodes it makes live only inside that call.
    Matrix4 (*build)();
    Vec3 point;
    Vec3 expected;
};

const GeometryCase geometryCases[] = {
    {"compose scales before it moves", [] { return compose({1, 2, 3}, Quaternion(), {2, 2, 2}); }, {1, 1, 1}, {3, 4, 5}},
    {"compose rotates after scaling and before moving",
     [] { return compose({10, 0, 0}, aboutY(std::numbers::pi_v<float> / 2), {2, 1, 1}); }, {1, 0, 0}, {10, 0, -2}},
    {"a child's own matrix is applied before its parent's",
     [] {
         // The child's point (0, 0, 5) turns a quarter about Y to (5, 0, 0). The parent's move
         // then adds (10, 0, 0), giving (15, 0, 0).
         SceneNode parent;
         parent.transform.position = {10, 0, 0};
         parent.transform.rotation = aboutY(std::numbers::pi_v<float> / 2);
         SceneNode child(&parent);
         child.transform.position = {0, 0, 5};
         return child.worldMatrix();
     },
     {0, 0, 0}, {15, 0, 0}},
    {"a chain of three applies every ancestor once",
     [] {
         // The leaf offset (0, 3, 0) plus the middle offset (1, 0, 0) gives (1, 3, 0). The root's
         // scale of 2 then doubles it to (2, 6, 0).
         SceneNode root;
         root.transform.scale = {2, 2, 2};
         SceneNode middle(&root);
         middle.transform.position = {1, 0, 0};
         SceneNode leaf(&middle);
         leaf.transform.position = {0, 3, 0};
         return leaf.worldMatrix();
     },
     {0, 0, 0}, {2, 6, 0}},
    {"lookAt puts the target straight ahead", [] { return lookAt({0, 0, -10}, {0, 0, 0}, 0.0f); }, {0, 0, 0}, {0, 0, 10}},
    {"lookAt mirrors the side axis", [] { return lookAt({0, 0, -10}, {0, 0, 0}, 0.0f); }, {1, 0, 0}, {-1, 0, 10}},
    {"lookAt keeps world up as view up", [] { return lookAt({0, 0, -10}, {0, 0, 0}, 0.0f); }, {0, 1, 0}, {0, 1, 10}},
    {"lookAt with a quarter roll turns about the viewing axis",
     [] { return lookAt({0, 0, -10}, {0, 0, 0}, std::numbers::pi_v<float> / 2); }, {1, 0, 0}, {0, -1, 10}},
    {"lookAt from the side sees the target at its depth",
     [] { return lookAt({10, 0, 0}, {0, 0, 0}, 0.0f); }, {0, 0, 0}, {0, 0, 10}},
};

TEST(SceneNodeGeometry, CasesLandWhereExpected) {
    for (const GeometryCase& c : geometryCases) {
        const Vec3 p = transformPoint(c.build(), c.point);
        EXPECT_NEAR(p.x, c.expected.x, 1e-5f) << c.what;
        EXPECT_NEAR(p.y, c.expected.y, 1e-5f) << c.what;
        EXPECT_NEAR(p.z, c.expected.z, 1e-5f) << c.what;
    }
}

TEST(SceneNodeGeometry, ComposeOfPlainScaleAndMoveIsExact) {
    // The identity rotation adds no rounding, so equality can be exact: scale on the diagonal and
    // translation in row 3.
    Matrix4 expected = Matrix4::identity();
    expected.m[0][0] = expected.m[1][1] = expected.m[2][2] = 2.0f;
    expected.m[3][0] = 1.0f;
    expected.m[3][1] = 2.0f;
    expected.m[3][2] = 3.0f;
    EXPECT_EQ(compose({1, 2, 3}, Quaternion(), {2, 2, 2}), expected);
}

TEST(SceneNodeGeometry, DegenerateLookAtIsNotFinite) {
    // In these cases the eye sits on the target, or the target lies straight above or below the
    // eye along world up. Only the first element is checked for being non-finite.
    for (Vec3 target : {Vec3{0, 0, 0}, Vec3{0, 5, 0}, Vec3{0, -5, 0}}) {
        const Matrix4 m = lookAt({0, 0, 0}, target, 0.0f);
        EXPECT_FALSE(std::isfinite(m.m[0][0])) << target.y;
    }
}

TEST(SceneNodeGeometry, CameraLooksFromItsOwnPositionAtTheTargetsWorldPosition) {
    SceneNode rig;
    rig.transform.position = {100, 0, 0};
    SceneNode targetParent;
    targetParent.transform.position = {0, 0, 5};
    SceneNode target(&targetParent);
    target.transform.position = {5, 0, 5};
    Camera camera(&rig);
    camera.transform.position = {5, 0, 0};
    // The target's world position is its parent's (0, 0, 5) plus its own (5, 0, 5), which is (5,
    // 0, 10).
    camera.target = &target;
    // The camera's own matrix ignores its parent's position for the eye: the target at world
    // (5, 0, 10) is 10 ahead of the eye at (5, 0, 0).
    const Vec3 seen = transformPoint(camera.localMatrix(), {5, 0, 10});
    EXPECT_NEAR(seen.x, 0.0f, 1e-5f);
    EXPECT_NEAR(seen.z, 10.0f, 1e-5f);
    // The view is that matrix followed by the parent's own matrix.
    EXPECT_EQ(camera.worldMatrix(), camera.localMatrix() * rig.localMatrix());
}

}  // namespace
