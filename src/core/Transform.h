#pragma once

#include "core/Quaternion.h"
#include "core/Vec3.h"

// Position, rotation and scale of a scene node or of one rod in a swarm formation.
struct Transform {
    Vec3 position{0.0f, 0.0f, 0.0f};
    Quaternion rotation{};
    Vec3 scale{1.0f, 1.0f, 1.0f};

    bool operator==(const Transform&) const = default;
};

static_assert(sizeof(Transform) == 40, "Transform is position, rotation, scale");
