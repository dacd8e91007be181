#pragma once

#include "render/CameraPose.h"

class SyncTracks;

// The show camera's pose from the sync tracks at the current row: the camera position from the
// camera tracks, the target from the target tracks (an offset from the camera while the
// relative track is active), the roll from the roll track in 1024 units a turn.
CameraPose cameraPoseFromTracks(const SyncTracks& tracks);

// Moves the show camera and its target node to that pose.
void applyCameraTracks(const SyncTracks& tracks, Camera& camera, SceneNode& target);
