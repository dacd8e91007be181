#pragma once

#include "render/Camera.h"

// Moves the show camera and its target node and sets the roll from the sync tracks at the
// current row: camera position from tracks 6-8, target from tracks 9-11 (relative to the
// camera while track 13 is active), roll from track 12 in 1024 units per turn.
// Tracks is the sync tracks type: anything with value(track) and active(track).
template <class Tracks>
void applyCameraTracks(const Tracks& tracks, Camera& camera, SceneNode& target) {
    camera.transform.position = Vec3{static_cast<float>(tracks.value(6)), static_cast<float>(tracks.value(7)),
                                     static_cast<float>(tracks.value(8))};
    target.transform.position = Vec3{static_cast<float>(tracks.value(9)), static_cast<float>(tracks.value(10)),
                                     static_cast<float>(tracks.value(11))};
    if (tracks.active(13)) target.transform.position = target.transform.position + camera.transform.position;
    camera.roll = static_cast<float>(tracks.value(12)) * 0.0009765625f * 6.283185307179586f;
}
