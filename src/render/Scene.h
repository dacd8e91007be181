#pragma once

#include <memory>
#include <vector>

#include "core/ColorF.h"
#include "render/Camera.h"
#include "render/Light.h"
#include "render/MeshNode.h"

// Mesh objects, cameras and point lights with the scene's ambient light and fog. The lists
// do not own their nodes: code adds nodes it keeps itself. Nodes a scene file created are
// handed to `ownedNodes` and freed with the scene.
class Scene {
public:
    std::vector<MeshNode*> objects;
    std::vector<Camera*> cameras;
    std::vector<Light*> lights;
    ColorF ambient{0.1f, 0.1f, 0.1f, 1.0f};
    bool fogEnable = false;
    ColorF fogColor{0.0f, 0.0f, 0.0f, 1.0f};
    float fogStart = 0.0f;
    float fogEnd = 1000.0f;
    std::vector<std::unique_ptr<SceneNode>> ownedNodes;

    Scene() = default;
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // Clears (when asked), sets ambient light and fog, applies camera `cameraIndex` when the
    // scene has one (otherwise view and projection stay as they were), sets lights 0..n-1,
    // switches off n..7 and draws every object in list order.
    void draw(unsigned cameraIndex, bool clear);
};
