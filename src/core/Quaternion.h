#pragma once

#include "core/Vec3.h"

// A rotation. Every producer here leaves w non-negative (the sign rule); consumers never
// renormalise, so a blended, shorter quaternion stays as it is.
struct Quaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr Quaternion() = default;
    // Components are given w first; the sign rule applies.
    Quaternion(float w_, float x_, float y_, float z_);

    // Hamilton product, then the sign rule.
    Quaternion operator*(const Quaternion& b) const;
    bool operator==(const Quaternion&) const = default;

    // Rotation about Z, then Y, then X: (qX * qY) * qZ.
    static Quaternion fromEuler(Vec3 angles);

    // The components as stored, without the sign rule.
    static constexpr Quaternion raw(float x, float y, float z, float w) {
        Quaternion q;
        q.x = x;
        q.y = y;
        q.z = z;
        q.w = w;
        return q;
    }

private:
    void applySignRule();
};

static_assert(sizeof(Quaternion) == 16, "Quaternion is x, y, z, w as four floats");
