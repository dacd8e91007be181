/*
 * Builds everything the frames draw, in the order the members are declared. The images load first;
 * the scene comes from the loader, and a string is thrown if it cannot be loaded. The later
 * members are given references to the earlier ones.
 */
#include "shell/ShowContent.h"

#include <string>

#include "assets/SceneLoader.h"
#include "assets/TextureLoader.h"

namespace {

Scene& loadScene(SceneLoader& scenes) {
    Scene* scene = scenes.get(ShowContent::sceneFile);
    if (scene == nullptr) throw std::string("Failed to load ") + ShowContent::sceneFile;
    return *scene;
}

}  // namespace

// Members are built in declaration order, not in this list's order; swarm is not in the list, so
// it is default-built before stage takes it.
ShowContent::ShowContent(TextureLoader& textures, SceneLoader& scenes)
    : images(textures),
      scene(loadScene(scenes)),
      stage(scene, swarm),
      overlays(images.overlays()),
      speech(images.speech()),
      sequence(scene, swarm, stage, overlays, speech) {}
