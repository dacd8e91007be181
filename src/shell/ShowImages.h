#pragma once

#include <array>
#include <memory>

#include "effects/FlashOverlays.h"
#include "effects/SpeechScenes.h"
#include "render/ScreenImage.h"

class TextureLoader;

// The 39 full-screen images of the overlays and speech scenes, loaded in the show's order:
// photos, credits, the quality, white and end cards, then the speech pictures. Members are
// destroyed in the reverse order.
class ShowImages {
public:
    explicit ShowImages(TextureLoader& textures);

    FlashOverlays::Images overlays() const;
    SpeechScenes::Images speech() const;

    std::array<std::unique_ptr<ScreenImage>, FlashOverlays::photoCount> photos;
    std::array<std::unique_ptr<ScreenImage>, FlashOverlays::creditCount> credits;
    std::unique_ptr<ScreenImage> quality;
    std::unique_ptr<ScreenImage> white;
    std::unique_ptr<ScreenImage> end;
    std::unique_ptr<ScreenImage> dadSpeech;
    std::unique_ptr<ScreenImage> sonSpeech;
    std::unique_ptr<ScreenImage> dadSpeaks;
    std::unique_ptr<ScreenImage> sonSpeaks;

    ~ShowImages();
};
