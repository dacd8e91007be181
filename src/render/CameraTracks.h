#pragma once

#include "render/Camera.h"

class SyncTracks;

// Moves the show camera and its target node and sets the roll from the sync tracks at the
// current row: camera position from tracks 6-8, target from tracks 9-11 (relative to the
// camera while track 13 is active), roll from track 12 in 1024 units per turn.
void applyCameraTracks(const SyncTracks& tracks, Camera& camera, SceneNode& target);
