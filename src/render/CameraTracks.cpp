/*
 * Sets the camera and target positions and the roll from the sync tracks at the current row. The
 * camera is placed first, so while the relative track is active the target offset is added to the
 * new camera position. Track roll units are scaled to radians.
 */
#include "render/CameraTracks.h"

#include "sync/SyncTracks.h"
#include "vocab/ShowTiming.h"

void applyCameraTracks(const SyncTracks& tracks, Camera& camera, SceneNode& target) {
    camera.transform.position = Vec3{tracks.value(Track::cameraX), tracks.value(Track::cameraY), tracks.value(Track::cameraZ)};
    target.transform.position = Vec3{tracks.value(Track::targetX), tracks.value(Track::targetY), tracks.value(Track::targetZ)};
    if (tracks.active(Track::relative)) target.transform.position = target.transform.position + camera.transform.position;
    camera.roll = tracks.value(Track::roll) * timing::trackUnitsToRadians;
}
