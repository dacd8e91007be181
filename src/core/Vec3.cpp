/*
 * Computes a triangle's unit normal as the normalised cross product of its two edges from a.
 */
#include <cmath>

#include "core/Vec3.h"

Vec3 Vec3::faceNormal(Vec3 a, Vec3 b, Vec3 c) {
    const Vec3 u = b - a;
    const Vec3 v = c - a;
    const Vec3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    const float inv = 1.0f / std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    return {n.x * inv, n.y * inv, n.z * inv};
}
