#include "shell/ShowImages.h"

#include <string>

#include "assets/TextureLoader.h"

const std::array<const char*, FlashOverlays::photoCount> ShowImages::photoFiles = {
    "1052331168.024154.jpg", "1052330860.024153.jpg", "1069269301.027956.jpg",    "1069267101.027916.jpg",
    "1069266943.027912.jpg", "1069268767.027936.jpg", "1067521281.034935.jpg",    "1069269230.027954.jpg",
    "1067521644.034936.jpg", "1067521701.034937.jpg", "1067521259.034933.jpg",    "1067521768.034940.jpg",
    "1069265504.027990.jpg", "1067521173.034928.jpg", "1067521097.034927.jpg",    "1069266301.027900.jpg",
    "1067521196.034929.jpg", "1069265978.027995.jpg", "1067521281.034935ter.jpg", "1069266458.027902.jpg",
    "1069266589.027906.jpg", "1067520904.034923.jpg", "1067520958.034924.jpg",    "1069267713.027923.jpg",
};

namespace {

std::unique_ptr<ScreenImage> fullScreen(TextureLoader& textures, const std::string& name) {
    return std::make_unique<ScreenImage>(textures.get(name), 1.0f);
}

}  // namespace

ShowImages::ShowImages(TextureLoader& textures) {
    for (std::size_t i = 0; i < photos.size(); ++i) photos[i] = fullScreen(textures, photoFiles[i]);
    for (std::size_t i = 0; i < credits.size(); ++i)
        credits[i] = fullScreen(textures, "cred" + std::to_string(i + 1) + ".png");
    quality = fullScreen(textures, "quality_gfx.png");
    white = fullScreen(textures, "white!.png");
    end = fullScreen(textures, "end.png");
    dadSpeech = fullScreen(textures, "dad_speech.png");
    sonSpeech = fullScreen(textures, "son_speech.png");
    dadSpeaks = fullScreen(textures, "dad_speaks.png");
    sonSpeaks = fullScreen(textures, "son_speaks.png");
}

ShowImages::~ShowImages() {
    // Speech images from the last created, then the cards, the credits and the photos, each
    // array from its last element.
    sonSpeaks.reset();
    dadSpeaks.reset();
    sonSpeech.reset();
    dadSpeech.reset();
    end.reset();
    white.reset();
    quality.reset();
    for (auto it = credits.rbegin(); it != credits.rend(); ++it) it->reset();
    for (auto it = photos.rbegin(); it != photos.rend(); ++it) it->reset();
}

FlashOverlays::Images ShowImages::overlays() const {
    FlashOverlays::Images images;
    for (std::size_t i = 0; i < photos.size(); ++i) images.photos[i] = photos[i].get();
    for (std::size_t i = 0; i < credits.size(); ++i) images.credits[i] = credits[i].get();
    images.quality = quality.get();
    images.white = white.get();
    images.end = end.get();
    return images;
}

SpeechScenes::Images ShowImages::speech() const {
    return {dadSpeaks.get(), sonSpeaks.get(), dadSpeech.get(), sonSpeech.get()};
}
