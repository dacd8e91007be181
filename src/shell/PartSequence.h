#pragma once

#include "render/Camera.h"
#include "render/Light.h"
#include "render/Material.h"
#include "render/SceneNode.h"

class FlashOverlays;
class RodSwarm;
class Scene;
class SpeechScenes;
class SyncTracks;

// The show camera, its target, the show light and the shell material, added to both the
// loaded scene and the swarm at start-up. The loaded scene must hold at least one object: its
// first object is the centrepiece that turns and pulses.
struct ShowStage {
    SceneNode target;
    Camera camera;
    Light light;
    Material shellMaterial;

    ShowStage(Scene& scene, RodSwarm& swarm);
};

// What each frame draws: the layers of the part the part track selects, in the order the
// part table lists them (vocab/Parts.h). Before the layers, the swarm is posed in every part
// that draws it.
class PartSequence {
public:
    static constexpr unsigned clearColour = 4352;  // 0x00001100, a very dark green

    PartSequence(Scene& scene, RodSwarm& swarm, ShowStage& stage, FlashOverlays& overlays, SpeechScenes& speech)
        : scene_(scene), swarm_(swarm), stage_(stage), overlays_(overlays), speech_(speech) {}

    // Before BeginScene: the part number, and the row at which the part track last fired.
    int selectPart(SyncTracks& tracks, int intRow);
    // Between BeginScene and EndScene.
    void drawPart(int part, float row, int intRow, SyncTracks& tracks);

    int partStart = 0;
    int pulseStart = -31337;
    // Formation switching on the formation track: glide from `previousFormation` to `currentFormation`,
    // starting at `formationStart`.
    int previousFormation = 0;
    int currentFormation = 0;
    int formationStart = 0;

private:
    void poseSwarm(float row, int intRow, SyncTracks& tracks);
    void animateCentrepiece(float row, int intRow, SyncTracks& tracks);
    void applyShellMaterial(bool depthWrite);

    Scene& scene_;
    RodSwarm& swarm_;
    ShowStage& stage_;
    FlashOverlays& overlays_;
    SpeechScenes& speech_;
    bool firstFrame_ = true;
};

// A track value truncated toward zero, saturated to the int range (NaN gives 0), so hostile
// sync data cannot overflow the conversion.
int truncateToInt(float value);
