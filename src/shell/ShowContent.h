#pragma once

#include "effects/FlashOverlays.h"
#include "effects/RodSwarm.h"
#include "effects/SpeechScenes.h"
#include "shell/PartSequence.h"
#include "shell/ShowImages.h"
#include "vocab/AssetNames.h"

class SceneLoader;
class TextureLoader;

// Everything the frames draw, built after the music and the sync tracks: the 39 images, the
// scene "quorix.scene", the swarm with the show camera, target, light and shell material, and
// the part sequence over them. Members are destroyed in the reverse order.
class ShowContent {
public:
    static constexpr const char* sceneFile = assetnames::scene;

    ShowContent(TextureLoader& textures, SceneLoader& scenes);

    ShowImages images;
    Scene& scene;  // owned by the scene loader
    RodSwarm swarm;
    ShowStage stage;
    FlashOverlays overlays;
    SpeechScenes speech;
    PartSequence sequence;
};
