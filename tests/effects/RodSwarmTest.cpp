/*
 * Tests RodSwarm, a set of 40 rods whose placements morph between 10 formations built at
 * construction. The formations come from a Random seeded with RodSwarm::seed, each one made by
 * generateFormation from the next value, with every rod at distance 20 from the origin and a unit
 * rotation whose w is not negative. The tests also check the rods' box geometry, colours and
 * lengths, the start in formation 0, morphing and clamping between formations, position scaling,
 * and how many rods are shown.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/Random.h"
#include "effects/RodSwarm.h"

namespace {

float rodLength(const TriangleBuffer& rod) {
    // The box is centred on x, so twice the largest x is its length; starting from 0 is enough
    // because half its vertices have positive x.
    float maxX = 0.0f;
    for (const Vertex& v : rod.vertices) maxX = std::max(maxX, v.position.x);
    return 2.0f * maxX;
}

TEST(RodSwarm, FormationSeedsComeFromSeedSix) {
    // Ten successive values of Random from the swarm's seed, one per formation.
    const int expected[RodSwarm::formationCount] = {58, 6673, 30119, 15745, 5206, 2589, 27040, 14722, 11216, 26492};
    Random r(RodSwarm::seed);
    const RodSwarm swarm;
    for (int i = 0; i < RodSwarm::formationCount; ++i) {
        const int s = r.next();
        EXPECT_EQ(s, expected[i]);
        // generateFormation depends only on its value, so regenerating from the same value must
        // equal what the constructor built.
        EXPECT_EQ(swarm.formations[i], RodSwarm::generateFormation(s)) << "formation " << i;
    }
}

TEST(RodSwarm, FirstTransformOfFormationZero) {
    // 58 is the first value from the swarm's seed, so this is formation 0's first rod; its
    // distance from the origin is the square root of 60.73 + 64.78 + 274.48 = 400, that is 20.
    const Formation f = RodSwarm::generateFormation(58);
    EXPECT_NEAR(f[0].position.x, -7.7933f, 1e-3f);
    EXPECT_NEAR(f[0].position.y, -8.0487f, 1e-3f);
    EXPECT_NEAR(f[0].position.z, -16.5675f, 1e-3f);
    // Formations leave each rod's scale at 1 on every axis.
    EXPECT_EQ(f[0].scale, Vec3(1, 1, 1));
}

TEST(RodSwarm, FormationsLieOnTheSphereWithNonNegativeW) {
    const RodSwarm swarm;
    for (const Formation& f : swarm.formations) {
        for (const Transform& t : f) {
            const Vec3 p = t.position;
            EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 20.0f, 1e-4f);
            // q and -q are the same rotation; the formations always pick the one with w at or
            // above 0.
            EXPECT_GE(t.rotation.w, 0.0f);
            const Quaternion q = t.rotation;
            EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f);
        }
    }
}

TEST(RodSwarm, RodColoursAndLengths) {
    struct Case {
        std::uint32_t colour;
        float length;
    };
    // The first three rods' colour and length, as the constructor's random draws give them.
    const Case cases[] = {{0x3326CC40u, 18.38789f}, {0x3316B040u, 8.459609f}, {0x33B0B580u, 15.926878f}};
    const RodSwarm swarm;
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(swarm.rods[k].vertices[0].colour, cases[k].colour) << "rod " << k;
        EXPECT_NEAR(rodLength(swarm.rods[k]), cases[k].length, 1e-4f) << "rod " << k;
    }
    for (const TriangleBuffer& rod : swarm.rods) {
        ASSERT_EQ(rod.vertices.size(), 36u);
        const std::uint32_t c = rod.vertices[0].colour;
        // Every colour has alpha byte 0x33 and its low six bits clear, and every length lies
        // between 8 and 20.
        EXPECT_EQ(c >> 24, 0x33u);
        EXPECT_EQ(c & 0x3Fu, 0u);
        const float length = rodLength(rod);
        EXPECT_GE(length, 8.0f);
        EXPECT_LE(length, 20.0f);
    }
}

TEST(RodSwarm, RodGeometryIsABoxWithInwardNormalsOnPlusSides) {
    TriangleBuffer rod;
    // A rod of length 10 is a box from -5 to 5 on x and from -1 to 1 on y and z, with u and v at
    // 0.
    RodSwarm::buildRod(rod, 10.0f, 0x33FFFFFFu);
    ASSERT_EQ(rod.vertices.size(), 36u);
    // One normal per quad of six vertices; two quads share -z and two share -x, so on each of
    // those axes one face of the pair points into the box.
    const Vec3 normals[6] = {{0, 0, -1}, {0, 0, -1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {-1, 0, 0}};
    for (int quad = 0; quad < 6; ++quad) {
        for (int i = 0; i < 6; ++i) {
            const Vertex& v = rod.vertices[quad * 6 + i];
            EXPECT_NEAR(v.normal.x, normals[quad].x, 1e-6f) << "quad " << quad;
            EXPECT_NEAR(v.normal.y, normals[quad].y, 1e-6f) << "quad " << quad;
            EXPECT_NEAR(v.normal.z, normals[quad].z, 1e-6f) << "quad " << quad;
            EXPECT_EQ(std::fabs(v.position.x), 5.0f);
            EXPECT_EQ(std::fabs(v.position.y), 1.0f);
            EXPECT_EQ(std::fabs(v.position.z), 1.0f);
            EXPECT_EQ(v.u, 0.0f);
            EXPECT_EQ(v.v, 0.0f);
        }
    }
    // The second triangle of a quad is p0, p2, p3.
    EXPECT_EQ(rod.vertices[3].position, rod.vertices[0].position);
    EXPECT_EQ(rod.vertices[4].position, rod.vertices[2].position);
}

TEST(RodSwarm, StartsInFormationZeroAllVisible) {
    const RodSwarm swarm;
    ASSERT_EQ(swarm.objects.size(), 40u);
    for (int j = 0; j < RodSwarm::rodCount; ++j) {
        // objects lists the nodes in rod order, and each node draws the rod of the same index.
        EXPECT_EQ(swarm.objects[j], &swarm.nodes[j]);
        EXPECT_EQ(swarm.nodes[j].mesh, &swarm.rods[j]);
        EXPECT_TRUE(swarm.nodes[j].visible);
        EXPECT_EQ(swarm.nodes[j].transform.position, swarm.formations[0][j].position);
        EXPECT_EQ(swarm.nodes[j].transform.rotation, swarm.formations[0][j].rotation);
    }
}

TEST(RodSwarm, MorphEndpointsAreExactAndSameFormationStays) {
    RodSwarm swarm;
    // t = 1 lands exactly on the second formation and t = 0 exactly on the first.
    swarm.morph(3, 7, 1.0f);
    for (int j = 0; j < RodSwarm::rodCount; ++j) {
        EXPECT_EQ(swarm.nodes[j].transform.position, swarm.formations[7][j].position);
        EXPECT_EQ(swarm.nodes[j].transform.rotation, swarm.formations[7][j].rotation);
    }
    swarm.morph(3, 7, 0.0f);
    for (int j = 0; j < RodSwarm::rodCount; ++j) {
        EXPECT_EQ(swarm.nodes[j].transform.position, swarm.formations[3][j].position);
    }
    for (float t : {0.25f, 0.5f, 0.9f}) {
        // Morphing a formation into itself keeps it, within float error, at every t.
        swarm.morph(5, 5, t);
        for (int j = 0; j < RodSwarm::rodCount; ++j) {
            const Transform& f = swarm.formations[5][j];
            const Transform& n = swarm.nodes[j].transform;
            EXPECT_NEAR(n.position.x, f.position.x, 1e-4f);
            EXPECT_NEAR(n.rotation.w, f.rotation.w, 1e-5f);
            EXPECT_NEAR(n.rotation.x, f.rotation.x, 1e-5f);
        }
    }
}

TEST(RodSwarm, HalfwayRotationsAreNotRenormalised) {
    RodSwarm swarm;
    // Halfway, blended rotations are not renormalised: none is longer than unit length and at
    // least one has squared length below 0.99.
    swarm.morph(0, 1, 0.5f);
    int shorter = 0;
    for (const MeshNode& node : swarm.nodes) {
        const Quaternion q = node.transform.rotation;
        const float len2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
        EXPECT_LE(len2, 1.0f + 1e-5f);
        EXPECT_GE(q.w, 0.0f);
        shorter += len2 < 0.99f;
    }
    EXPECT_GT(shorter, 0);
}

TEST(RodSwarm, OutOfRangeFormationsAreClampedAndScalingMultiplies) {
    RodSwarm swarm;
    // Formation indices are clamped to 0..9, so -4 and 25 act as 0 and 9, and t = 1 puts every rod
    // at formation 9.
    swarm.morph(-4, 25, 1.0f);
    EXPECT_EQ(swarm.nodes[0].transform.position, swarm.formations[9][0].position);
    // scalePositions multiplies each axis of the node positions separately, so -1 mirrors z.
    swarm.scalePositions(2.0f, 0.5f, -1.0f);
    const Vec3 p = swarm.formations[9][0].position;
    EXPECT_EQ(swarm.nodes[0].transform.position, Vec3(p.x * 2.0f, p.y * 0.5f, -p.z));
}

TEST(RodSwarm, VisibleCount) {
    RodSwarm swarm;
    const struct {
        int n;
        int visible;
    } cases[] = {{40, 40}, {17, 17}, {0, 0}, {-3, 0}};
    for (const auto& c : cases) {
        swarm.setVisibleCount(c.n);
        int visible = 0;
        for (int k = 0; k < RodSwarm::rodCount; ++k) {
            visible += swarm.nodes[k].visible;
            if (swarm.nodes[k].visible) {
                EXPECT_LT(k, c.n);
            }
        }
        EXPECT_EQ(visible, c.visible) << c.n;
    }
}

}  // namespace
