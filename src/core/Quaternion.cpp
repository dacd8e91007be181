/*
 * Builds quaternions that keep w non-negative. The constructor and the product both flip all four
 * signs when w comes out negative; the flipped quaternion is the same rotation. fromEuler composes
 * three half-angle single-axis quaternions.
 */
#include <cmath>

#include "core/Quaternion.h"

Quaternion::Quaternion(float w_, float x_, float y_, float z_) : x(x_), y(y_), z(z_), w(w_) {
    applySignRule();
}

void Quaternion::applySignRule() {
    // A w of exactly 0 keeps its signs.
    if (w < 0.0f) {
        x = -x;
        y = -y;
        z = -z;
        w = -w;
    }
}

Quaternion Quaternion::operator*(const Quaternion& b) const {
    const Quaternion& a = *this;
    Quaternion r;
    r.x = a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y;
    r.y = a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x;
    r.z = a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w;
    r.w = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
    r.applySignRule();
    return r;
}

Quaternion Quaternion::fromEuler(Vec3 angles) {
    const Quaternion qx(std::cos(angles.x / 2.0f), std::sin(angles.x / 2.0f), 0.0f, 0.0f);
    const Quaternion qy(std::cos(angles.y / 2.0f), 0.0f, std::sin(angles.y / 2.0f), 0.0f);
    const Quaternion qz(std::cos(angles.z / 2.0f), 0.0f, 0.0f, std::sin(angles.z / 2.0f));
    // Each partial product gets its sign corrected before the next multiply.
    return (qx * qy) * qz;
}
