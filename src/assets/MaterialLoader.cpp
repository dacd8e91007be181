/*
 * Turns a material file's XML into a new Material: each direct child of the root, matched by tag,
 * sets one group of fields, and a later child overrides an earlier one. Keyword attributes go
 * through small text-to-value tables, and textures come from the owned texture loader.
 */
#include "assets/MaterialLoader.h"

#include <cstring>
#include <memory>

#include "assets/MemFileHandle.h"
#include "assets/XmlText.h"

namespace {

// One accepted attribute spelling and the value stored for it; matching is exact and
// case-sensitive (strcmp).
struct Keyword {
    const char* text;
    std::int32_t value;
};

constexpr Keyword zbufferModes[] = {{"false", D3DZB_FALSE}, {"true", D3DZB_TRUE}, {"usew", D3DZB_USEW}};
constexpr Keyword cullModes[] = {{"none", D3DCULL_NONE}, {"cw", D3DCULL_CW}, {"ccw", D3DCULL_CCW}};
constexpr Keyword blendModes[] = {
    {"zero", 1},          {"one", 2},           {"srccolor", 3},      {"invsrccolor", 4},
    {"srcalpha", 5},      {"invsrcalpha", 6},   {"destalpha", 7},     {"invdestalpha", 8},
    {"destcolor", 9},     {"invdestcolor", 10}, {"srcalphasat", 11},  {"bothsrcalpha", 12},
    {"bothinvsrcalpha", 13}, {"blendfactor", 14}, {"invblendfactor", 15},
};

// Sets `field` from the attribute when it is present; an unknown keyword throws `error`.
template <std::size_t N>
void keyword(const TiXmlElement& element, const char* attribute, const Keyword (&table)[N], std::int32_t& field,
             const char* error) {
    const char* value = element.Attribute(attribute);
    // A missing attribute leaves the field as it was, either the Material's default or an earlier
    // child's value.
    if (value == nullptr) return;
    for (const Keyword& k : table) {
        if (std::strcmp(value, k.text) == 0) {
            field = k.value;
            return;
        }
    }
    throw std::string(error);
}

}  // namespace

Material* MaterialLoader::load(std::string name) {
    // The handle closes the asset on every path, including when read throws; the thrown text is
    // the pack's own failure reason when it has one.
    MemFileHandle file(PackFS::open(name.c_str()));
    if (file == nullptr) throw PackFS::failureText("File not found");
    return read(*file);
}

Material* MaterialLoader::read(const MemFile& file) {
    TiXmlDocument document;
    const TiXmlElement* root = parseXml(file, document);

    auto material = std::make_unique<Material>();
    // Only direct children are visited; comments, text and unknown tags are skipped, so a <shine>
    // element changes nothing.
    for (const TiXmlNode* node = root->FirstChild(); node != nullptr; node = node->NextSibling()) {
        const TiXmlElement* e = node->ToElement();
        if (e == nullptr) continue;
        const std::string& tag = e->ValueStr();
        if (tag == "emissive") {
            material->emissive = xmlColour(*e);
        } else if (tag == "ambient") {
            material->ambient = xmlColour(*e);
        } else if (tag == "diffuse") {
            material->diffuse = xmlColour(*e);
        } else if (tag == "specular") {
            material->specular = xmlColour(*e);
            // Missing shinyness or power fall back to 0 and 1.
            material->shinyness = xmlNumber(*e, "shinyness", 0.0f);
            material->power = xmlNumber(*e, "power", 1.0f);
        } else if (tag == "zbuffer") {
            keyword(*e, "mode", zbufferModes, material->zbufferMode, "invalid zbuffer mode");
            const char* test = e->Attribute("test");
            // Depth testing stays on unless test is exactly "false", so "False" or "no" still
            // enable it.
            material->zbufferTest = test == nullptr || std::strcmp(test, "false") != 0;
        } else if (tag == "cull") {
            keyword(*e, "mode", cullModes, material->cullMode, "invalid cull mode");
        } else if (tag == "blend") {
            keyword(*e, "srcblend", blendModes, material->srcBlend, "invalid srcblend");
            keyword(*e, "dstblend", blendModes, material->dstBlend, "invalid dstblend");
        } else if (tag == "texture") {
            if (const char* image = e->Attribute("file")) material->texture = textures.get(image);
        } else if (tag == "envmap") {
            if (const char* image = e->Attribute("file")) material->envmap = textures.get(image);
        }
    }
    // The caller owns the returned material; unique_ptr frees it if a child throws first.
    return material.release();
}
