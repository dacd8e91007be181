#pragma once

#include <cstdint>

#include "core/ColorF.h"
#include "platform/gfx/d3d9.h"
#include "render/Texture.h"

// Surface colours, depth, culling and blending states and up to two textures. The device
// states are recorded once into a state block and replayed on every apply.
class Material {
public:
    ColorF emissive{0.0f, 0.0f, 0.0f, 0.0f};
    ColorF ambient{0.1f, 0.1f, 0.1f, 1.0f};
    ColorF diffuse{1.0f, 1.0f, 1.0f, 1.0f};
    ColorF specular{0.0f, 0.0f, 0.0f, 0.0f};
    float power = 1.0f;
    float shinyness = 0.0f;
    Texture* texture = nullptr;  // not owned
    Texture* envmap = nullptr;   // not owned
    bool lighting = true;
    std::int32_t zbufferMode = D3DZB_TRUE;
    bool zbufferTest = true;  // becomes the depth-write switch
    std::int32_t cullMode = D3DCULL_CCW;
    std::int32_t srcBlend = D3DBLEND_ONE;
    std::int32_t dstBlend = D3DBLEND_ZERO;
    IDirect3DStateBlock9* stateBlock = nullptr;  // owned

    Material() = default;
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;
    ~Material() { release(); }

    // Sets the device material (each half only when asked for) and replays the state block,
    // recording it first when there is none.
    void apply(bool ambientEmissive, bool diffuseSpecular);
    // Records the state block anew from the current fields; call after changing a material
    // that has been applied before.
    void recordStateBlock();
    // Releases the state block.
    void release();

    // Specular highlights are lit only when the material asks for them: a non-zero shinyness
    // and a non-black specular colour.
    bool hasSpecularHighlights() const;
};

// The process-wide material with every default: subsets start with it until their own is set.
Material& defaultMaterial();
