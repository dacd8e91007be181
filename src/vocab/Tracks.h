#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

// The show's 21 sync tracks by number, and the names people and files use for them. A new
// track is one enumerator here and its name at the same place in trackNames; the checks below
// refuse a names table that is shorter, has an empty or a repeated name.
enum class Track : int {
    part,       // the part number: which layers a frame draws (vocab/Parts.h)
    formation,  // the swarm formation to glide to (0-9), on a key
    scaleX,     // swarm scale, 16 units a whole
    scaleY,
    scaleZ,
    morph,      // the formation glide's length in rows, 16 units a row
    cameraX,    // camera position
    cameraY,
    cameraZ,
    targetX,    // camera target
    targetY,
    targetZ,
    roll,       // camera roll, 1024 units a turn
    relative,   // while active the target is relative to the camera
    rods,       // how many rods of the swarm are drawn
    flash,      // a key > 0 flashes a photo for that many rows, < 0 the quality card
    rotateX,    // the centrepiece's rotation, 1024 units a turn
    rotateY,
    rotateZ,
    pulse,      // a key makes the centrepiece pulse
    white,      // a key flashes the screen white
    count
};

constexpr int trackCount = static_cast<int>(Track::count);

constexpr std::array<std::string_view, trackCount> trackNames = {
    "part", "formation", "scalex", "scaley", "scalez", "morph", "camx", "camy", "camz", "tgtx", "tgty",
    "tgtz", "roll", "relative", "rods", "flash", "rotx", "roty", "rotz", "pulse", "white"};

namespace trackcheck {
constexpr bool everyTrackNamedOnce() {
    for (std::size_t a = 0; a < trackNames.size(); ++a) {
        if (trackNames[a].empty()) return false;  // a name missing at the end of the table
        for (std::size_t b = a + 1; b < trackNames.size(); ++b)
            if (trackNames[a] == trackNames[b]) return false;
    }
    return true;
}
}  // namespace trackcheck
static_assert(trackNames.size() == static_cast<std::size_t>(Track::count), "one name a track");
static_assert(trackcheck::everyTrackNamedOnce(), "every track has a name of its own");

constexpr int trackIndex(Track t) { return static_cast<int>(t); }
constexpr std::string_view trackName(Track t) { return trackNames[static_cast<std::size_t>(t)]; }

// The track of a name ("flash"), or nothing.
constexpr std::optional<int> trackByName(std::string_view name) {
    for (int t = 0; t < trackCount; ++t)
        if (trackNames[t] == name) return t;
    return std::nullopt;
}
