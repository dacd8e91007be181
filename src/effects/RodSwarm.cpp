/*
 * Generates the swarm's rods and formations from seeded generators and poses them each frame. The
 * constructor draws ten formation seeds, then a colour and a length for each rod; it builds each
 * rod's box mesh and registers the rod's node with the scene. Each formation is drawn by its own
 * generator, so its contents depend only on its seed. morph blends positions linearly and adds
 * weighted rotations.
 */
#include "effects/RodSwarm.h"

#include <algorithm>
#include <cmath>

#include "core/Random.h"

namespace {

// x, y, z drawn in the order z, y, x, scaled to unit length.
Vec3 drawUnitVector(Random& random) {
    // The draw order z, y, x is part of the sequence; reordering it changes every value drawn
    // afterwards.
    const float z = random.nextRange(-1.0f, 1.0f);
    const float y = random.nextRange(-1.0f, 1.0f);
    const float x = random.nextRange(-1.0f, 1.0f);
    const float inv = 1.0f / std::sqrt((x * x + y * y) + z * z);
    return {x * inv, y * inv, z * inv};
}

// Scales all four components and then enforces a non-negative w, which Quaternion::raw skips. A
// negative s, as from an extrapolated t, flips w's sign, so this fix-up matters.
Quaternion scaled(const Quaternion& q, float s) {
    Quaternion r = Quaternion::raw(q.x * s, q.y * s, q.z * s, q.w * s);
    if (r.w < 0.0f) r = Quaternion::raw(-r.x, -r.y, -r.z, -r.w);
    return r;
}

// Keeps morph indices inside 0..9, so an out-of-range index reuses the first or last formation.
int clampFormation(int index) { return std::clamp(index, 0, RodSwarm::formationCount - 1); }

}  // namespace

Formation RodSwarm::generateFormation(std::int32_t formationSeed) {
    Random random(formationSeed);
    Formation formation{};
    for (Transform& t : formation) {
        const Vec3 p = drawUnitVector(random);
        t.position = {p.x * 20.0f, p.y * 20.0f, p.z * 20.0f};
        const Vec3 axis = drawUnitVector(random);
        const float angle = random.nextRange(0.0f, 6.2831855f);
        const float half = angle * 0.5f;
        const float s = std::sin(half);
        Quaternion q = Quaternion::raw(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
        // The cosine of a half-angle above pi/2 is negative, so such rotations are flipped to keep
        // w non-negative.
        if (q.w < 0.0f) q = Quaternion::raw(-q.x, -q.y, -q.z, -q.w);
        t.rotation = q;
        t.scale = {1.0f, 1.0f, 1.0f};
    }
    return formation;
}

void RodSwarm::buildRod(TriangleBuffer& rod, float length, std::uint32_t colour) {
    const float h = length / 2.0f;
    // Six sides as quads p0..p3. The +z and +x sides run the other way round than their
    // opposites, so their normals point into the rod and they light like the -z and -x sides.
    const Vec3 quads[6][4] = {
        {{-h, 1, -1}, {-h, -1, -1}, {h, -1, -1}, {h, 1, -1}},
        {{h, 1, 1}, {-h, 1, 1}, {-h, -1, 1}, {h, -1, 1}},
        {{-h, -1, -1}, {-h, -1, 1}, {h, -1, 1}, {h, -1, -1}},
        {{h, 1, -1}, {h, 1, 1}, {-h, 1, 1}, {-h, 1, -1}},
        {{-h, 1, -1}, {-h, 1, 1}, {-h, -1, 1}, {-h, -1, -1}},
        {{h, 1, 1}, {h, -1, 1}, {h, -1, -1}, {h, 1, -1}},
    };
    rod.vertices.clear();
    rod.vertices.reserve(36);
    for (const auto& q : quads) {
        const Vec3 triangles[2][3] = {{q[0], q[1], q[2]}, {q[0], q[2], q[3]}};
        for (const auto& tri : triangles) {
            // The stored normal is the negated face normal, so it points away from the side
            // faceNormal treats as the front.
            const Vec3 normal = -Vec3::faceNormal(tri[0], tri[1], tri[2]);
            for (const Vec3& p : tri) {
                Vertex v;
                v.position = p;
                v.normal = normal;
                v.colour = colour;
                rod.vertices.push_back(v);
            }
        }
    }
}

RodSwarm::RodSwarm() {
    Random random(seed);
    for (int i = 0; i < formationCount; ++i) {
        // Formation seeds are drawn first from the swarm generator, so the rod draws below
        // continue from where they leave off.
        const int formationSeed = random.next();
        formations[i] = generateFormation(formationSeed);
    }
    for (int k = 0; k < rodCount; ++k) {
        // The colour is drawn before the length. 855638016 is alpha 0x33 over three zero bytes;
        // at that magnitude floats are 64 apart, so blue's low six bits always come out 0.
        const float packed = random.nextFloat(16777215.0f) + 855638016.0f;
        const auto colour = static_cast<std::uint32_t>(packed);
        const float length = random.nextRange(8.0f, 20.0f);
        buildRod(rods[k], length, colour);
        nodes[k].mesh = &rods[k];
        nodes[k].visible = true;
        objects.push_back(&nodes[k]);
    }
    // Poses every rod at formation 0 (t = 0), so the nodes have transforms before the first frame.
    morph(0, 1, 0.0f);
}

void RodSwarm::morph(int a, int b, float t) {
    const Formation& from = formations[clampFormation(a)];
    const Formation& to = formations[clampFormation(b)];
    const float u = 1.0f - t;
    for (int j = 0; j < rodCount; ++j) {
        const Transform& fa = from[j];
        const Transform& fb = to[j];
        Transform& node = nodes[j].transform;
        // At t = 0.25, u is 0.75, so each coordinate is three quarters of formation a plus one
        // quarter of formation b.
        node.position = {u * fa.position.x + t * fb.position.x, u * fa.position.y + t * fb.position.y,
                         u * fa.position.z + t * fb.position.z};
        const Quaternion qb = scaled(fb.rotation, t);
        const Quaternion qa = scaled(fa.rotation, u);
        // The sum of two scaled unit quaternions is shorter than unit length when they differ.
        // Scaling by 1 only reapplies the sign rule.
        node.rotation = scaled(Quaternion::raw(qa.x + qb.x, qa.y + qb.y, qa.z + qb.z, qa.w + qb.w), 1.0f);
    }
}

void RodSwarm::scalePositions(float x, float y, float z) {
    for (MeshNode& node : nodes) {
        node.transform.position.x *= x;
        node.transform.position.y *= y;
        node.transform.position.z *= z;
    }
}

void RodSwarm::setVisibleCount(int n) {
    for (int k = 0; k < rodCount; ++k) nodes[k].visible = k < n;
}
