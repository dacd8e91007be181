#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "vocab/Tracks.h"

// The show's choreography, written as readable text (see choreography.txt) and expanded into
// per-track keys: rows are given in bars, beats and rows (48 rows a bar, 12 a beat).
struct ChoreoKey {
    int row;
    std::int32_t value;
    bool ramp;  // interpolate from this key towards the next key of the track
};

struct Choreography {
    int rowCount = 0;
    std::vector<std::map<int, ChoreoKey>> tracks;  // every track of the show, keys by row
};

constexpr int choreoTrackCount = trackCount;

// Throws a text naming the line on bad input.
Choreography parseChoreography(const std::string& text);
Choreography readChoreography(const std::string& path);

// The choreography in the sync tool's text form (one key per line, rows as numbers), which
// `velmora-sync build` turns into the sync file the show reads.
std::string syncText(const Choreography& choreo);
