#include "render/CameraTracks.h"

#include "sync/SyncTracks.h"

void applyCameraTracks(const SyncTracks& tracks, Camera& camera, SceneNode& target) {
    camera.transform.position = Vec3{tracks.value(6), tracks.value(7), tracks.value(8)};
    target.transform.position = Vec3{tracks.value(9), tracks.value(10), tracks.value(11)};
    if (tracks.active(13)) target.transform.position = target.transform.position + camera.transform.position;
    camera.roll = tracks.value(12) * 0.0009765625f * 6.283185307179586f;
}
