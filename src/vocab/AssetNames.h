#pragma once

#include <array>

// The names of the show's files, as the show asks for them and the generator writes them: the
// data archive, the sync file, the music, the scene, and the 39 full-screen images plus the
// loading picture.
namespace assetnames {

// The data archive in the show folder, holding every asset but the sync file.
inline constexpr const char* archive = "rizoda.ra";
// The sync file, read from the data folder beside the archive: data/OYHYHRBWDELMQZCGV_KFW_CSLI.
inline constexpr const char* syncFolder = "data/";
inline constexpr const char* syncFile = "OYHYHRBWDELMQZCGV_KFW_CSLI";
inline constexpr const char* music = "pelko_-_electric_sensations.ogg";
// The 3D set; its first object is the centrepiece the show turns and pulses.
inline constexpr const char* scene = "quorix.scene";
inline constexpr const char* loadingImage = "load.png";

// The photos the flash track picks from.
inline constexpr std::array<const char*, 24> photos = {
    "1052331168.024154.jpg", "1052330860.024153.jpg", "1069269301.027956.jpg",    "1069267101.027916.jpg",
    "1069266943.027912.jpg", "1069268767.027936.jpg", "1067521281.034935.jpg",    "1069269230.027954.jpg",
    "1067521644.034936.jpg", "1067521701.034937.jpg", "1067521259.034933.jpg",    "1067521768.034940.jpg",
    "1069265504.027990.jpg", "1067521173.034928.jpg", "1067521097.034927.jpg",    "1069266301.027900.jpg",
    "1067521196.034929.jpg", "1069265978.027995.jpg", "1067521281.034935ter.jpg", "1069266458.027902.jpg",
    "1069266589.027906.jpg", "1067520904.034923.jpg", "1067520958.034924.jpg",    "1069267713.027923.jpg",
};
// The credit cards of the credit parts, in part order.
inline constexpr std::array<const char*, 8> credits = {"cred1.png", "cred2.png", "cred3.png", "cred4.png",
                                                       "cred5.png", "cred6.png", "cred7.png", "cred8.png"};
inline constexpr const char* qualityCard = "quality_gfx.png";
inline constexpr const char* whiteCard = "white!.png";
inline constexpr const char* endCard = "end.png";
// The speech scenes: the scrolling text strips and the pictures they are drawn through.
inline constexpr const char* dadSpeech = "dad_speech.png";
inline constexpr const char* sonSpeech = "son_speech.png";
inline constexpr const char* dadSpeaks = "dad_speaks.png";
inline constexpr const char* sonSpeaks = "son_speaks.png";

inline constexpr std::size_t fullScreenImageCount = photos.size() + credits.size() + 7;
static_assert(fullScreenImageCount == 39, "the overlays and speech scenes draw 39 images");

}  // namespace assetnames
