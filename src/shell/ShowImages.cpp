/*
 * Loads every full-screen image from the texture loader into owned ScreenImage objects. The images
 * are then handed out as borrowed raw pointers, grouped for the overlays and for the speech
 * scenes. The destructor frees them explicitly in the reverse of loading order.
 */
#include "shell/ShowImages.h"

#include <string>

#include "assets/TextureLoader.h"
#include "vocab/AssetNames.h"

namespace {

std::unique_ptr<ScreenImage> fullScreen(TextureLoader& textures, const std::string& name) {
    // Every image is made with the same 1.0f second argument; only the texture differs.
    return std::make_unique<ScreenImage>(textures.get(name), 1.0f);
}

}  // namespace

ShowImages::ShowImages(TextureLoader& textures) {
    // Index i pairs each slot with the name at the same index, so each assetnames array must have
    // at least as many names as its slot array.
    for (std::size_t i = 0; i < photos.size(); ++i) photos[i] = fullScreen(textures, assetnames::photos[i]);
    for (std::size_t i = 0; i < credits.size(); ++i) credits[i] = fullScreen(textures, assetnames::credits[i]);
    quality = fullScreen(textures, assetnames::qualityCard);
    white = fullScreen(textures, assetnames::whiteCard);
    end = fullScreen(textures, assetnames::endCard);
    dadSpeech = fullScreen(textures, assetnames::dadSpeech);
    sonSpeech = fullScreen(textures, assetnames::sonSpeech);
    dadSpeaks = fullScreen(textures, assetnames::dadSpeaks);
    sonSpeaks = fullScreen(textures, assetnames::sonSpeaks);
}

// The reset order is explicit so that release runs in the reverse of loading order, whatever order
// the members are declared in.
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
    // These pointers are borrowed; they stay valid only while this ShowImages and its unique_ptrs
    // live.
    for (std::size_t i = 0; i < photos.size(); ++i) images.photos[i] = photos[i].get();
    for (std::size_t i = 0; i < credits.size(); ++i) images.credits[i] = credits[i].get();
    images.quality = quality.get();
    images.white = white.get();
    images.end = end.get();
    return images;
}

SpeechScenes::Images ShowImages::speech() const {
    // The brace order follows the fields of SpeechScenes::Images, with the speaks pictures before
    // the speech pictures, which is not the order the members are declared here.
    return {dadSpeaks.get(), sonSpeaks.get(), dadSpeech.get(), sonSpeech.get()};
}
