#pragma once

#include <array>
#include <cstdint>

#include "core/Transform.h"
#include "render/MeshNode.h"
#include "render/Scene.h"
#include "render/VertexBuffer.h"

// One pose of the whole swarm: a transform per rod. Only position and rotation vary.
using Formation = std::array<Transform, 40>;

// Forty translucent rods scattered over a sphere of radius 20, gliding between ten random
// formations. Built once from seed 6, so every run shows the same rods and formations; the
// shell re-poses it every frame and draws it like any other scene.
class RodSwarm : public Scene {
public:
    static constexpr int rodCount = 40;
    static constexpr int formationCount = 10;
    static constexpr std::int32_t seed = 6;

    std::array<TriangleBuffer, rodCount> rods;
    std::array<MeshNode, rodCount> nodes;
    std::array<Formation, formationCount> formations;

    RodSwarm();

    // Poses every rod between formation a (t = 0) and formation b (t = 1). The blended
    // rotations are not renormalised: halfway the rods squash while they turn. t is not
    // clamped below 0, so a row before the start extrapolates. Indices are clamped to 0..9.
    void morph(int a, int b, float t);
    // Multiplies every rod's position componentwise (morph rewrites them every frame).
    void scalePositions(float x, float y, float z);
    // Rods 0..n-1 visible, the others hidden; n <= 0 hides all.
    void setVisibleCount(int n);

    // The formation drawn from its own generator seeded with `formationSeed`.
    static Formation generateFormation(std::int32_t formationSeed);
    // The 36 vertices of a box rod of the given length (along x) and packed ARGB colour.
    static void buildRod(TriangleBuffer& rod, float length, std::uint32_t colour);
};
