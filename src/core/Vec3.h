#pragma once

#include <cmath>

// A point or direction in the show's left-handed space; laid out like the device's vector,
// so it can be handed over as is.
struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr bool operator==(const Vec3&) const = default;

    // Unit normal of the triangle a, b, c. It points to the side from which a, b, c run
    // clockwise, which is the side the device treats as the front.
    static Vec3 faceNormal(Vec3 a, Vec3 b, Vec3 c);
};

static_assert(sizeof(Vec3) == 12, "Vec3 must match the device's vector layout");
