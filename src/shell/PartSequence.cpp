/*
 * Sets up the shared camera, light and shell material, then turns the sync tracks into each
 * frame's drawing. selectPart reads the part track and moves partStart when it fires. drawPart
 * then walks the part's layer list, posing the swarm first when the part draws it, and each layer
 * sets its own material and camera state before it draws. The start rows (partStart, pulseStart,
 * formationStart) move only on a track trigger, and the animations count elapsed rows from them.
 */
#include "shell/PartSequence.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/Quaternion.h"
#include "effects/FlashOverlays.h"
#include "effects/RodSwarm.h"
#include "effects/SpeechScenes.h"
#include "shell/CameraTracks.h"
#include "platform/gfx/d3d9.h"
#include "render/Scene.h"
#include "sync/SyncTracks.h"
#include "vocab/AssetNames.h"
#include "vocab/Parts.h"
#include "vocab/ShowTiming.h"

// The checks run before the cast because converting NaN or an out-of-range float to int is
// undefined. For example, 3e9f gives 2147483520 and -3.7f gives -3.
int truncateToInt(float value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483520.0f) return 2147483520;  // the largest float below 2^31
    // -2^31 is exactly representable as a float, so values at or below it map to INT_MIN, written
    // as -2147483647 - 1 so the literal stays an int.
    if (value <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<int>(value);
}

ShowStage::ShowStage(Scene& scene, RodSwarm& swarm) {
    // This check runs before anything is pushed, because the centrepiece line below indexes
    // objects[0].
    if (scene.objects.empty())
        throw std::string(assetnames::scene) + " holds no objects: the show needs its centrepiece";
    camera.fov = 60.0f;
    camera.nearPlane = 1.0f;
    camera.farPlane = 2000.0f;
    camera.roll = 0.0f;
    // Both scenes keep pointers to these members, so a ShowStage must stay at its address for as
    // long as the scenes draw.
    camera.target = &target;
    // The scene file has no cameras, so the show camera is camera 0 of both scenes.
    swarm.cameras.push_back(&camera);
    scene.cameras.push_back(&camera);
    // The centrepiece starts 40 units along z. animateCentrepiece later sets only its rotation and
    // scale, so this position stands.
    scene.objects[0]->transform.position = Vec3{0.0f, 0.0f, 40.0f};
    swarm.lights.push_back(&light);
    scene.lights.push_back(&light);
    // Additive, lit, no culling: the rods glow through each other.
    shellMaterial.lighting = true;
    shellMaterial.zbufferMode = D3DZB_TRUE;
    // These depth settings are only a start: applyShellMaterial rewrites zbufferMode and
    // zbufferTest before each use.
    shellMaterial.zbufferTest = false;
    shellMaterial.cullMode = D3DCULL_NONE;
    shellMaterial.srcBlend = D3DBLEND_ONE;
    shellMaterial.dstBlend = D3DBLEND_ONE;
}

// The part is read every frame, but partStart moves only on the frame the part track fires, so
// speech timing counts rows from the cut into the part.
int PartSequence::selectPart(SyncTracks& tracks, int intRow) {
    const int part = truncateToInt(tracks.value(Track::part));
    if (tracks.triggered(Track::part)) partStart = intRow;
    return part;
}

// On a formation trigger, the old target becomes the start of a new glide. The weight is the rows
// since the trigger divided by the morph duration, capped at 1. For example, formationStart 100,
// row 104.5 and duration 9 give a weight of 0.5. A zero duration jumps straight to the new
// formation.
void PartSequence::poseSwarm(float row, int intRow, SyncTracks& tracks) {
    if (tracks.triggered(Track::formation)) {
        previousFormation = currentFormation;
        // The data is meant to hold 0..9; anything else is clamped.
        currentFormation = std::clamp(truncateToInt(tracks.value(Track::formation)), 0, RodSwarm::formationCount - 1);
        formationStart = intRow;
    }
    const float duration = tracks.value(Track::morph) * timing::trackUnitsToScale;
    float weight = 1.0f;
    if (duration != 0.0f) {
        weight = (row - static_cast<float>(formationStart)) / duration;
        if (weight > 1.0f) weight = 1.0f;
    }
    swarm_.morph(previousFormation, currentFormation, weight);
    swarm_.scalePositions(tracks.value(Track::scaleX) * timing::trackUnitsToScale,
                          tracks.value(Track::scaleY) * timing::trackUnitsToScale,
                          tracks.value(Track::scaleZ) * timing::trackUnitsToScale);
}

// Rotation follows the three rotate tracks directly. The pulse decays linearly over six rows after
// a trigger: s falls from 1 to 0, so the x and y scale fall from 2.3 to 1 while z stays 1. For
// example, 3 rows after the pulse, s = 0.5 and the scale is 1.65. The large negative default of
// pulseStart keeps s at 0 until the first pulse.
void PartSequence::animateCentrepiece(float row, int intRow, SyncTracks& tracks) {
    MeshNode* centrepiece = scene_.objects[0];
    centrepiece->transform.rotation =
        Quaternion::fromEuler(Vec3{tracks.value(Track::rotateX) * timing::trackUnitsToRadians,
                                   tracks.value(Track::rotateY) * timing::trackUnitsToRadians,
                                   tracks.value(Track::rotateZ) * timing::trackUnitsToRadians});
    if (tracks.triggered(Track::pulse)) pulseStart = intRow;
    float s = 1.0f - (row - static_cast<float>(pulseStart)) * 0.16666667f;
    if (s < 0.0f) s = 0.0f;
    centrepiece->transform.scale = Vec3{1.0f + 1.3f * s, 1.0f + 1.3f * s, 1.0f};
}

// The scene and the swarm share one material: the scene draws with the flag true and the swarm
// with it false. The flag goes into zbufferTest, and the state block is re-recorded on each
// switch.
void PartSequence::applyShellMaterial(bool depthWrite) {
    Material& material = stage_.shellMaterial;
    material.zbufferMode = D3DZB_TRUE;
    material.zbufferTest = depthWrite;
    // apply() records only when there is no block yet, so record the change first.
    material.recordStateBlock();
    material.apply(true, true);
}

void PartSequence::drawPart(int part, float row, int intRow, SyncTracks& tracks) {
    // The overlays are seeded once, on the first frame drawn, rather than at construction.
    if (firstFrame_) {
        overlays_.seed();
        firstFrame_ = false;
    }
    const PartLayers& layers = partLayers(part);
    // Posing happens once per frame, before any layer is drawn, and only in parts that draw the
    // swarm.
    if (layers.draws(Layer::swarm)) poseSwarm(row, intRow, tracks);
    for (const Layer layer : layers) {
        switch (layer) {
            case Layer::clear:
                // Clears colour, depth and stencil, with depth set to 1.0 and stencil to 0.
                g_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, clearColour, 1.0f, 0);
                break;
            case Layer::scene:
                animateCentrepiece(row, intRow, tracks);
                applyShellMaterial(true);
                scene_.draw(0, true);
                break;
            case Layer::creditCard:
                overlays_.drawCreditCard(part);
                break;
            case Layer::swarm:
                applyShellMaterial(false);
                applyCameraTracks(tracks, stage_.camera, stage_.target);
                // The rods track is capped at rodCount, so the track cannot ask for more rods than
                // exist.
                swarm_.setVisibleCount(std::min(truncateToInt(tracks.value(Track::rods)), RodSwarm::rodCount));
                swarm_.draw(0, false);
                break;
            case Layer::flashes:
                overlays_.drawFlashes(row, intRow, tracks);
                break;
            case Layer::endCard:
                overlays_.drawEndCard();
                break;
            case Layer::speech:
                // Speech is timed from partStart, the row at which the part track last fired.
                speech_.draw(part, row, partStart);
                break;
        }
    }
}
