#pragma once

#include "core/Vec3.h"
#include "render/Camera.h"

// Where the show camera stands and looks, in plain values: the shell reads them from the sync
// tracks each frame (shell/CameraTracks.h); drawing knows nothing of tracks.
struct CameraPose {
    Vec3 position;
    Vec3 target;
    bool targetFollowsCamera = false;  // the target is an offset from the camera's position
    float roll = 0.0f;                 // radians about the viewing axis
};

// Moves the camera and its target node to the pose and sets the roll.
void applyCameraPose(const CameraPose& pose, Camera& camera, SceneNode& target);
