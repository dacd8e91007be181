/*
 * Reads the camera, target and roll tracks at the current row into a CameraPose and applies that
 * pose to the camera and its target node.
 */
#include "shell/CameraTracks.h"

#include "sync/SyncTracks.h"
#include "vocab/ShowTiming.h"

CameraPose cameraPoseFromTracks(const SyncTracks& tracks) {
    CameraPose pose;
    pose.position = Vec3{tracks.value(Track::cameraX), tracks.value(Track::cameraY), tracks.value(Track::cameraZ)};
    pose.target = Vec3{tracks.value(Track::targetX), tracks.value(Track::targetY), tracks.value(Track::targetZ)};
    // It is the relative track's active state, not its value, that makes the target an offset.
    pose.targetFollowsCamera = tracks.active(Track::relative);
    pose.roll = tracks.value(Track::roll) * timing::trackUnitsToRadians;
    return pose;
}

void applyCameraTracks(const SyncTracks& tracks, Camera& camera, SceneNode& target) {
    applyCameraPose(cameraPoseFromTracks(tracks), camera, target);
}
