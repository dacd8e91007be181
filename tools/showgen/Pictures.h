#pragma once

#include <string>
#include <vector>

// The show's flat pictures: loading screen, 24 photos, credit, quality, white and end cards, the
// speech pictures and strips, and the 3D set's textures. Each writer returns the file names it
// wrote into dir.
struct FontSet {
    std::string bold;       // headings and names
    std::string regular;    // roles and small print
    std::string condensed;  // speech strips
};

// The photo names in the order the show indexes them.
const std::vector<std::string>& photoNames();

std::vector<std::string> writeScreenImages(const std::string& dir, const FontSet& fonts);
std::vector<std::string> writeSpeech(const std::string& dir, const FontSet& fonts);
std::vector<std::string> writeSetTextures(const std::string& dir);
