#pragma once

#include <string>

#include "platform/gfx/Image.h"
#include "platform/gfx/d3d9.h"

// Reads a device's back buffer into an RGBA image (rows top first; alpha opaque unless
// keepAlpha). False for a device without pixels, such as the recording device.
bool readBackBuffer(IDirect3DDevice9* device, RgbaImage& image, bool keepAlpha = false);

// Waits until everything drawn so far is finished (benchmarks end each frame with this, so
// that off-screen surfaces, whose presentation forces nothing, measure complete frames).
void finishFrame(IDirect3DDevice9* device);

// Saves the back buffer as an opaque PNG file; throws a text on failure.
void saveBackBufferPng(IDirect3DDevice9* device, const std::string& path);

// While rehearsing, a device keeps its states and resources but clears, draws and presents
// nothing (see GlDevice::setRehearsal). Devices without pixels ignore it.
void setRehearsal(IDirect3DDevice9* device, bool on);

// Rasterises the device's back-buffer space (which keeps its size for everything drawn) at
// renderWidth x renderHeight pixels, 4:3 centred with black bars (see GlDevice::setRenderSize);
// readBackBuffer then gives that size. False for devices without pixels or an unusable size.
bool setRenderSize(IDirect3DDevice9* device, UINT renderWidth, UINT renderHeight);

// The OpenGL renderer and version string the device draws with; false for devices without one.
bool describeRenderer(IDirect3DDevice9* device, std::string& renderer, std::string& version);
