/*
 * A test fixture that makes a recording device the global g_device for each test and builds 24
 * photos, 8 credit cards and seven other screen images over textures of their own. imageOf matches
 * a draw's first texture back to one of these images, alphaOf reads the alpha byte of the texture
 * factor and blends checks the blend states, so a test can tell what was drawn and how. SetUp must
 * run before any image is used; TearDown frees them all and restores the previous g_device.
 */
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "effects/FlashOverlays.h"
#include "effects/SpeechScenes.h"
#include "platform/gfx/RecordingDevice.h"
#include "render/ScreenImage.h"
#include "render/Texture.h"
#include "sync/SyncFile.h"
#include "sync/SyncText.h"
#include "sync/SyncTracks.h"

// A recording device as g_device, with the show's 39 screen images over fake textures of
// their own, so each draw can be traced back to the image it showed.
class OverlayFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Kept so TearDown can put it back once the test is over.
        previous_ = g_device;
        g_device = &device;
        // The son's speech strip is 2048 texels wide, the width SpeechScenesTest divides by when
        // it checks the strip's u offset.
        for (auto& p : photos) p = makeImage(512, 512);
        for (auto& c : credits) c = makeImage(1024, 512);
        quality = makeImage(1024, 512);
        white = makeImage(1024, 512);
        end = makeImage(1024, 512);
        dadSpeaks = makeImage(1024, 1024);
        sonSpeaks = makeImage(1024, 1024);
        dadSpeech = makeImage(4096, 32);
        sonSpeech = makeImage(2048, 32);
        // Creating the textures went through the device, so the log is cleared and each test
        // starts from an empty one.
        device.clearLog();
    }
    void TearDown() override {
        // Images are freed before the textures they point at.
        images_.clear();
        textures_.clear();
        g_device = previous_;
    }

    FlashOverlays::Images overlayImages() const {
        FlashOverlays::Images images;
        images.photos = photos;
        images.credits = credits;
        images.quality = quality;
        images.white = white;
        images.end = end;
        return images;
    }
    SpeechScenes::Images speechImages() const { return {dadSpeaks, sonSpeaks, dadSpeech, sonSpeech}; }

    // Sync tracks from the text form of the sync tool.
    static std::unique_ptr<SyncTracks> tracksFrom(const std::string& text) {
        auto tracks = std::make_unique<SyncTracks>();
        // assign then bake, in that order, so the tracks are ready before a test calls setRow.
        tracks->assign(SyncText::parse(text, "test.sync"));
        tracks->bake();
        return tracks;
    }

    // The image a draw showed.
    const ScreenImage* imageOf(const RecordingDevice::Draw& draw) const {
        for (const auto& image : images_) {
            // Both sides are cast to const void* so the two pointer types compare by address; the
            // result is null when the texture is none of the fixture's.
            if (static_cast<const void*>(image->source->texture) == static_cast<const void*>(draw.state.textures[0]))
                return image.get();
        }
        return nullptr;
    }
    static int alphaOf(const RecordingDevice::Draw& draw) {
        // The texture factor is an ARGB colour, so its top byte is the alpha the overlays set,
        // from 0 to 255.
        return static_cast<int>(draw.state.renderStates[D3DRS_TEXTUREFACTOR] >> 24);
    }
    static bool blends(const RecordingDevice::Draw& draw, DWORD src, DWORD dst) {
        const auto& rs = draw.state.renderStates;
        // ONE over ZERO means no blending, which the device shows as blending switched off rather
        // than by its blend factors.
        if (src == D3DBLEND_ONE && dst == D3DBLEND_ZERO) return rs[D3DRS_ALPHABLENDENABLE] == FALSE;
        return rs[D3DRS_ALPHABLENDENABLE] == TRUE && rs[D3DRS_SRCBLEND] == src && rs[D3DRS_DESTBLEND] == dst;
    }

    RecordingDevice device;
    std::array<ScreenImage*, 24> photos{};
    std::array<ScreenImage*, 8> credits{};
    ScreenImage* quality = nullptr;
    ScreenImage* white = nullptr;
    ScreenImage* end = nullptr;
    ScreenImage* dadSpeaks = nullptr;
    ScreenImage* sonSpeaks = nullptr;
    ScreenImage* dadSpeech = nullptr;
    ScreenImage* sonSpeech = nullptr;

private:
    ScreenImage* makeImage(UINT width, UINT height) {
        auto texture = std::make_unique<Texture>();
        device.CreateTexture(width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture->texture, nullptr);
        // Opaque white: a black image added onto the frame would rightly not be drawn at all.
        D3DLOCKED_RECT locked{};
        if (texture->texture->LockRect(0, &locked, nullptr, 0) == D3D_OK) {
            // Four bytes a pixel, all 0xFF: full alpha and white colour.
            std::memset(locked.pBits, 0xFF, std::size_t(width) * height * 4);
            texture->texture->UnlockRect(0);
        }
        // The ScreenImage keeps the raw texture pointer while textures_ owns the texture, so both
        // live until TearDown.
        images_.push_back(std::make_unique<ScreenImage>(texture.get(), 1.0f));
        textures_.push_back(std::move(texture));
        return images_.back().get();
    }

    IDirect3DDevice9* previous_ = nullptr;
    std::vector<std::unique_ptr<Texture>> textures_;
    std::vector<std::unique_ptr<ScreenImage>> images_;
};
