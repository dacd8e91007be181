/*
 * Passes the pixel-level requests to the device only when dynamic_cast finds a GlDevice. Any other
 * device gets false, a no-op, or, when saving, a thrown std::string.
 */
#include "platform/gfx/BackBuffer.h"

#include "platform/gfx/GlDevice.h"

bool readBackBuffer(IDirect3DDevice9* device, RgbaImage& image, bool keepAlpha) {
    auto* gl = dynamic_cast<GlDevice*>(device);
    if (!gl) return false;
    gl->readBackBuffer(image, keepAlpha);
    return true;
}

void finishFrame(IDirect3DDevice9* device) {
    if (auto* gl = dynamic_cast<GlDevice*>(device)) gl->finish();
}

void saveBackBufferPng(IDirect3DDevice9* device, const std::string& path) {
    RgbaImage image;
    // Throws a std::string, not a const char*, so a catch for std::string also receives this text.
    if (!readBackBuffer(device, image)) throw std::string("this device has no back buffer to save");
    std::string error;
    if (!savePng(image, path, error)) throw "could not save " + path + ": " + error;
}

void setRehearsal(IDirect3DDevice9* device, bool on) {
    if (auto* gl = dynamic_cast<GlDevice*>(device)) gl->setRehearsal(on);
}

bool setRenderSize(IDirect3DDevice9* device, UINT renderWidth, UINT renderHeight) {
    auto* gl = dynamic_cast<GlDevice*>(device);
    // The check short-circuits, so a non-GL device never reaches setRenderSize.
    return gl != nullptr && gl->setRenderSize(renderWidth, renderHeight);
}

bool describeRenderer(IDirect3DDevice9* device, std::string& renderer, std::string& version) {
    auto* gl = dynamic_cast<GlDevice*>(device);
    if (gl == nullptr) return false;
    gl->describe(renderer, version);
    return true;
}
