#pragma once

#include <array>
#include <cstdint>
#include <map>

#include "platform/gfx/d3d9.h"

// Every state a device holds, with the values a new device starts with.
struct DeviceState {
    struct LightSlot {
        D3DLIGHT9 light;
        bool enabled = false;
    };
    struct Stream {
        IDirect3DVertexBuffer9* buffer = nullptr;
        UINT offset = 0;
        UINT stride = 0;
    };

    std::array<DWORD, D3DRS_COUNT> renderStates{};
    std::array<std::array<DWORD, D3DTSS_COUNT>, D3DMAXSTAGES> stageStates{};
    std::array<std::array<DWORD, D3DSAMP_COUNT>, D3DMAXSTAGES> samplerStates{};
    std::array<IDirect3DBaseTexture9*, D3DMAXSTAGES> textures{};
    D3DMATRIX world;
    D3DMATRIX view;
    D3DMATRIX projection;
    D3DMATERIAL9 material;
    // Lights by index; an index that was never set or enabled has no entry.
    std::map<DWORD, LightSlot> lights;
    DWORD fvf = 0;
    Stream stream;
    IDirect3DIndexBuffer9* indices = nullptr;
    // The whole of any back buffer until set (the device clamps it to its size).
    RECT scissorRect{0, 0, 0x7FFFFFFF, 0x7FFFFFFF};

    DeviceState();

    // World, view or projection; identity for the texture transforms (the show never enables them).
    D3DMATRIX transform(D3DTRANSFORMSTATETYPE state) const;

    // The light a device uses when LightEnable names an index that was never set: a white
    // directional light pointing along +z.
    static D3DLIGHT9 defaultLight();
    static D3DMATRIX identity();
};

float dwordToFloat(DWORD bits);
DWORD floatToDword(float value);
