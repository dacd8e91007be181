// The generated pictures: decodable, sized for the device, and shaped the way the show draws
// them (speech windows where the strips pass, text where the strips scroll into view).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "ShowFiles.h"

using namespace showfiles;

namespace {

bool powerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

int luminance(const std::uint8_t* p) { return (p[0] * 3 + p[1] * 6 + p[2]) / 10; }

// First row and length of every run of a part number on track 0.
std::vector<std::pair<int, int>> partRuns(const SyncTable& s, int part) {
    std::vector<std::pair<int, int>> runs;
    for (int r = 0; r < s.rows; ++r) {
        if (static_cast<int>(s.values[0][r]) != part) continue;
        if (runs.empty() || runs.back().first + runs.back().second != r) runs.emplace_back(r, 0);
        ++runs.back().second;
    }
    return runs;
}

}  // namespace

TEST(Pictures, EveryImageDecodesWithPowerOfTwoSides) {
    for (const std::string& name : startupNames()) {
        if (name.find(".png") == std::string::npos && name.find(".jpg") == std::string::npos) continue;
        const Picture p = decodePicture(assetDir + "/" + name);
        EXPECT_TRUE(powerOfTwo(p.width) && powerOfTwo(p.height)) << name << " " << p.width << "x" << p.height;
    }
}

TEST(Pictures, PhotosAndCreditsAreDistinctAndNotFlat) {
    std::set<std::vector<std::uint8_t>> seen;
    for (const std::string& name : startupNames()) {
        if (name.find(".jpg") == std::string::npos && name.rfind("cred", 0) != 0) continue;
        const Picture p = decodePicture(assetDir + "/" + name);
        EXPECT_TRUE(seen.insert(p.rgba).second) << name << " repeats another picture";
        int lo = 255, hi = 0;
        for (int y = 0; y < p.height; y += 4)
            for (int x = 0; x < p.width; x += 4) {
                lo = std::min(lo, luminance(p.at(x, y)));
                hi = std::max(hi, luminance(p.at(x, y)));
            }
        EXPECT_GT(hi - lo, 100) << name << " has almost no contrast";
    }
}

TEST(Pictures, AddedCardsKeepTheirBackgroundBlack) {
    // Credit and end cards are added onto the 3D picture at full strength: only their type
    // may add light, the top of the screen stays untouched.
    for (const char* name : {"cred1.png", "cred5.png", "cred8.png", "end.png"}) {
        const Picture p = decodePicture(assetDir + "/" + name);
        for (int y = 0; y < p.height / 3; y += 3)
            for (int x = 0; x < p.width; x += 3) ASSERT_LT(luminance(p.at(x, y)), 8) << name << " at " << x << "," << y;
    }
}

TEST(Pictures, SpeakingPicturesAreTransparentWhereTheStripPasses) {
    // Strip centre lines on the 600-pixel-high screen: the father's at 75, the son's at 425;
    // strips are 32 texels high, drawn three pixels per texel.
    struct Case {
        const char* picture;
        float stripCentre;
        float opaqueRow;  // a screen row well away from the strip
    };
    for (const Case& c : {Case{"dad_speaks.png", 75, 400}, Case{"son_speaks.png", 425, 150}}) {
        const Picture p = decodePicture(assetDir + "/" + c.picture);
        ASSERT_TRUE(p.hasAlpha) << c.picture;
        for (float screenY = c.stripCentre - 40; screenY <= c.stripCentre + 40; screenY += 10) {
            const int y = static_cast<int>(screenY / 600.0f * p.height);
            for (int x = p.width / 10; x < p.width * 9 / 10; x += 7) ASSERT_EQ(p.at(x, y)[3], 0) << c.picture << " at " << x << "," << y;
        }
        const int y = static_cast<int>(c.opaqueRow / 600.0f * p.height);
        for (int x = 0; x < p.width; x += 5) ASSERT_EQ(p.at(x, y)[3], 255) << c.picture << " at " << x << "," << y;
    }
}

TEST(Pictures, SpeechTextScrollsThroughTheMiddleOfTheScreenDuringItsScenes) {
    const SyncTable sync = evalSync(showDir + "/data/" + syncName);
    struct Scene {
        int part;
        const char* strip;
        float (*scroll)(float d);
    };
    const Scene scenes[] = {{4, "dad_speech.png", [](float d) { return (d - 48) * 3 - 900; }},
                            {5, "son_speech.png", [](float d) { return d * 6 - 600; }},
                            {6, "dad_speech.png", [](float d) { return d * 3.7f + 400; }}};
    for (const char* stripName : {"dad_speech.png", "son_speech.png"}) {
        const Picture strip = decodePicture(assetDir + "/" + stripName);
        // Texel columns that pass within 100 texels (300 pixels) of the screen centre.
        std::vector<bool> shown(static_cast<std::size_t>(strip.width), false);
        for (const Scene& s : scenes) {
            if (std::string(s.strip) != stripName) continue;
            const auto runs = partRuns(sync, s.part);
            ASSERT_EQ(runs.size(), 1u) << "part " << s.part << " should play once";
            for (int d = 0; d < runs[0].second; ++d) {
                const float centre = s.scroll(static_cast<float>(d)) + strip.width * 0.5f;
                for (int x = std::max(0, static_cast<int>(centre - 100)); x < std::min(strip.width, static_cast<int>(centre + 100)); ++x) shown[x] = true;
            }
        }
        int textColumns = 0;
        for (int x = 0; x < strip.width; ++x) {
            bool dark = false;
            for (int y = 0; y < strip.height; ++y) dark = dark || luminance(strip.at(x, y)) < 128;
            if (!dark) continue;
            ++textColumns;
            ASSERT_TRUE(shown[x]) << stripName << ": text at texel " << x << " never reaches the screen";
        }
        EXPECT_GT(textColumns, strip.width / 5) << stripName << " carries too little text";
        // Outside the texture the strip repeats its edge texels: they must be white (no change).
        for (int y = 0; y < strip.height; ++y) {
            EXPECT_EQ(luminance(strip.at(0, y)), 255) << stripName;
            EXPECT_EQ(luminance(strip.at(strip.width - 1, y)), 255) << stripName;
        }
    }
}
