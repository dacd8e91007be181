#pragma once

#include <string>

#include "assets/MeshLoader.h"
#include "assets/PackFS.h"
#include "assets/ResourceLoader.h"
#include "render/Scene.h"

class TiXmlElement;

// Loads scene files: an XML tree of mesh objects and point lights with positions, rotations,
// scales and pivots relative to their parents, and the scene's ambient colour.
class SceneLoader final : public ResourceLoader<Scene> {
public:
    MeshLoader meshes;  // the meshes the loaded scenes name

    // A new scene from an opened file's XML text; throws a text on failure.
    Scene* read(const MemFile& file);

protected:
    Scene* load(std::string name) override;

private:
    void parseGroup(Scene& scene, const TiXmlElement& element, SceneNode* node);
    void parseObject(Scene& scene, const TiXmlElement& element, SceneNode* parent);
    void parseLight(Scene& scene, const TiXmlElement& element, SceneNode* parent);
};
