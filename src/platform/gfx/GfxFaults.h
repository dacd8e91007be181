#pragma once

#include "platform/gfx/d3d9.h"

// The arguments of one CreateDevice call.
struct CreateDeviceCall {
    bool made = false;
    UINT adapter = 0;
    D3DDEVTYPE deviceType{};
    HWND focusWindow = nullptr;
    DWORD behaviour = 0;
    D3DPRESENT_PARAMETERS parameters{};
};

// Switches that make the graphics stand-in fail on purpose, so that tests can drive every
// start-up failure of the shell. All off by default; tests set and reset them.
struct GfxFaults {
    static inline bool failDirect3DCreate9 = false;      // Direct3DCreate9 returns null
    static inline bool failGetAdapterDisplayMode = false; // returns D3DERR_NOTAVAILABLE
    static inline bool failCreateDevice = false;          // returns D3DERR_NOTAVAILABLE
    static inline bool presentDeviceLost = false;          // Present returns D3DERR_DEVICELOST
    static inline bool noHardwareTransformAndLight = false; // caps without D3DDEVCAPS_HWTRANSFORMANDLIGHT

    // What the last CreateDevice call was handed (recorded before any fault applies), so tests
    // can pin the caller's arguments.
    static inline CreateDeviceCall lastCreateDevice;

    static void reset() {
        lastCreateDevice = {};
        failDirect3DCreate9 = false;
        failGetAdapterDisplayMode = false;
        failCreateDevice = false;
        presentDeviceLost = false;
        noHardwareTransformAndLight = false;
    }
};
