#pragma once

#include <array>
#include <optional>
#include <string_view>

// The show's 21 sync tracks by number, and the names people and files use for them.
enum class Track : int {
    part, formation, scaleX, scaleY, scaleZ, morph,
    cameraX, cameraY, cameraZ, targetX, targetY, targetZ, roll, relative,
    rods, flash, rotateX, rotateY, rotateZ, pulse, white,
    count
};

constexpr int trackCount = static_cast<int>(Track::count);

constexpr std::array<std::string_view, trackCount> trackNames = {
    "part", "formation", "scalex", "scaley", "scalez", "morph", "camx", "camy", "camz", "tgtx", "tgty",
    "tgtz", "roll", "relative", "rods", "flash", "rotx", "roty", "rotz", "pulse", "white"};
static_assert(trackNames.size() == static_cast<std::size_t>(Track::count), "one name a track");

constexpr std::string_view trackName(Track t) { return trackNames[static_cast<int>(t)]; }

// The track of a name ("flash"), or nothing.
constexpr std::optional<int> trackByName(std::string_view name) {
    for (int t = 0; t < trackCount; ++t)
        if (trackNames[t] == name) return t;
    return std::nullopt;
}
