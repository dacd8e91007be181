/*
 * Builds a Scene from a scene file's XML. The root element's object and light children become
 * top-level nodes, and each object or light then reads its own transform and its nested objects
 * and lights as its children, through mutual recursion with parseGroup. Every node is owned by the
 * scene's ownedNodes and also listed in objects or lights. Meshes come shared, by name, from the
 * meshes loader.
 */
#include "assets/SceneLoader.h"

#include <memory>

#include "assets/MemFileHandle.h"
#include "assets/XmlText.h"

namespace {

// Absent coordinates read as 0.
Vec3 position(const TiXmlElement& e) { return {xmlNumber(e, "x", 0.0f), xmlNumber(e, "y", 0.0f), xmlNumber(e, "z", 0.0f)}; }

// Absent axes read as 1, so that axis is left unscaled.
Vec3 scale(const TiXmlElement& e) { return {xmlNumber(e, "x", 1.0f), xmlNumber(e, "y", 1.0f), xmlNumber(e, "z", 1.0f)}; }

// Not normalised; a negative w turns the whole quaternion round.
Quaternion rotation(const TiXmlElement& e) {
    // With no attributes, w 1 and x, y, z 0 give the identity rotation.
    return Quaternion(xmlNumber(e, "w", 1.0f), xmlNumber(e, "x", 0.0f), xmlNumber(e, "y", 0.0f),
                      xmlNumber(e, "z", 0.0f));
}

// The position, rotation and scale children of an element; absent ones keep the default.
Transform readTransform(const TiXmlElement& element) {
    Transform t;
    // A repeated child overwrites the earlier one: position x="1" then position x="2" gives x 2.
    // Other tags, such as nested objects, are skipped here.
    for (const TiXmlElement* c = element.FirstChildElement(); c != nullptr; c = c->NextSiblingElement()) {
        const std::string& tag = c->ValueStr();
        if (tag == "position")
            t.position = position(*c);
        else if (tag == "rotation")
            t.rotation = rotation(*c);
        else if (tag == "scale")
            t.scale = scale(*c);
    }
    return t;
}

}  // namespace

Scene* SceneLoader::load(std::string name) {
    MemFileHandle file(PackFS::open(name.c_str()));
    if (file == nullptr) throw PackFS::failureText("File not found");
    return read(*file);
}

Scene* SceneLoader::read(const MemFile& file) {
    TiXmlDocument document;
    const TiXmlElement* root = parseXml(file, document);

    auto scene = std::make_unique<Scene>();
    // A null node means the root's own transform is never read, and only here is an ambient child
    // taken as the scene's.
    parseGroup(*scene, *root, nullptr);
    return scene.release();
}

void SceneLoader::parseGroup(Scene& scene, const TiXmlElement& element, SceneNode* node) {
    if (node != nullptr) node->transform = readTransform(element);
    for (const TiXmlElement* c = element.FirstChildElement(); c != nullptr; c = c->NextSiblingElement()) {
        const std::string& tag = c->ValueStr();
        if (tag == "object")
            parseObject(scene, *c, node);
        else if (tag == "light")
            parseLight(scene, *c, node);
        else if (tag == "ambient" && node == nullptr)
            scene.ambient = xmlColour(*c);
    }
}

void SceneLoader::parseObject(Scene& scene, const TiXmlElement& element, SceneNode* parent) {
    Mesh* mesh = nullptr;
    const char* meshName = element.Attribute("mesh");
    // A mesh the loader cannot load throws, which ends the whole scene read.
    if (meshName != nullptr && *meshName != '\0') mesh = meshes.get(meshName);

    auto node = std::make_unique<MeshNode>(mesh, parent);
    MeshNode* object = node.get();
    // The node's heap address stays fixed once it is owned, so its children can safely take it as
    // their parent.
    scene.ownedNodes.push_back(std::move(node));
    scene.objects.push_back(object);

    // Each pivot replaces the one before, so the last one counts.
    for (const TiXmlElement* c = element.FirstChildElement("pivot"); c != nullptr;
         c = c->NextSiblingElement("pivot")) {
        const Transform t = readTransform(*c);
        object->pivot = compose(t.position, t.rotation, t.scale);
    }
    // Recursion depth is bounded by parseXml's 256-level nesting limit.
    parseGroup(scene, element, object);
}

void SceneLoader::parseLight(Scene& scene, const TiXmlElement& element, SceneNode* parent) {
    auto node = std::make_unique<Light>(parent);
    Light* light = node.get();
    scene.ownedNodes.push_back(std::move(node));
    scene.lights.push_back(light);

    for (const TiXmlElement* c = element.FirstChildElement(); c != nullptr; c = c->NextSiblingElement()) {
        const std::string& tag = c->ValueStr();
        if (tag == "diffuse")
            light->diffuse = xmlColour(*c);
        else if (tag == "ambient")
            light->ambient = xmlColour(*c);
        else if (tag == "specular")
            light->specular = xmlColour(*c);
    }
    parseGroup(scene, element, light);
}
