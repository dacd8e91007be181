/*
 * Copies a plain pose onto the camera and its target node. With targetFollowsCamera, the target
 * position is added to the camera position, which is set first.
 */
#include "render/CameraPose.h"

void applyCameraPose(const CameraPose& pose, Camera& camera, SceneNode& target) {
    camera.transform.position = pose.position;
    target.transform.position = pose.target;
    if (pose.targetFollowsCamera) target.transform.position = target.transform.position + camera.transform.position;
    camera.roll = pose.roll;
}
