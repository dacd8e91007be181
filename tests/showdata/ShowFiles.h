#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Where the build put the generated show, and small readers for what it holds.
namespace showfiles {

inline const std::string genDir = std::string(VELMORA_BINARY_DIR) + "/showgen";
inline const std::string assetDir = genDir + "/assets";
inline const std::string showDir = std::string(VELMORA_BINARY_DIR) + "/show";
inline const std::string syncName = "OYHYHRBWDELMQZCGV_KFW_CSLI";
inline const std::string musicName = "pelko_-_electric_sensations.ogg";

std::vector<unsigned char> readFile(const std::string& path);

// Decoded picture, 4 bytes per pixel (RGBA), rows top down.
struct Picture {
    int width = 0, height = 0;
    bool hasAlpha = false;
    std::vector<std::uint8_t> rgba;
    const std::uint8_t* at(int x, int y) const { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
};
Picture decodePicture(const std::string& path);

// The sync file evaluated the way the show bakes it: held keys, straight ramps between keys.
struct SyncTable {
    int tracks = 0, rows = 0;
    std::vector<std::vector<float>> values;        // per track, per row
    std::vector<std::vector<std::int32_t>> held;   // last key at or before the row
    std::vector<std::vector<bool>> keyRow;
};
SyncTable readSync(const std::string& path);

// The files the show asks for by name at start-up.
std::vector<std::string> startupNames();

}  // namespace showfiles
