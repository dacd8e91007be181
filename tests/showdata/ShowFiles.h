#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/RunCommand.h"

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

inline const std::string syncTool = std::string(VELMORA_BINARY_DIR) + "/tools/sync/velmora-sync";
inline const std::string rarTool = std::string(VELMORA_BINARY_DIR) + "/tools/rar/velmora-rar";

// A sync file evaluated at every row by `velmora-sync eval`, as the show reads it.
struct SyncTable {
    int tracks = 0, rows = 0;
    std::vector<std::vector<float>> values;  // per track, per row
    std::vector<std::vector<bool>> active;
};
SyncTable evalSync(const std::string& path);
// Output of a shell command; throws when it fails.
std::string run(const std::string& command);
using velmora_test::shellQuoted;

// The files the show asks for by name at start-up.
std::vector<std::string> startupNames();

}  // namespace showfiles
