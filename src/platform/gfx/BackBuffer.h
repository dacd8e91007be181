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
