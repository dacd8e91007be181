#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ShowCapture.h"
#include "sync/SyncTracks.h"
#include "platform/gfx/Image.h"

namespace {

namespace fs = std::filesystem;

// Plays the generated default show from its folder.
class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path show = fs::path(VELMORA_BINARY_DIR) / "show";
        if (!fs::exists(show / "rizoda.ra")) GTEST_SKIP() << "the default show has not been generated";
        previous_ = fs::current_path();
        fs::current_path(show);
    }
    void TearDown() override {
        if (!previous_.empty()) fs::current_path(previous_);
    }

    // A quarter-size copy (4 x 4 pixel averages): references stay small, and a pixel's worth
    // of difference in an edge does not count.
    static RgbaImage quarter(const RgbaImage& image) {
        RgbaImage small;
        small.width = image.width / 4;
        small.height = image.height / 4;
        small.pixels.resize(std::size_t(small.width) * small.height * 4);
        for (unsigned y = 0; y < small.height; ++y)
            for (unsigned x = 0; x < small.width; ++x)
                for (int c = 0; c < 4; ++c) {
                    unsigned sum = 0;
                    for (unsigned dy = 0; dy < 4; ++dy)
                        for (unsigned dx = 0; dx < 4; ++dx) sum += image.at(x * 4 + dx, y * 4 + dy)[c];
                    small.pixels[(std::size_t(y) * small.width + x) * 4 + c] = std::uint8_t((sum + 8) / 16);
                }
        return small;
    }
    // Mean absolute difference per channel, 0..255.
    static double meanDifference(const RgbaImage& a, const RgbaImage& b) {
        double sum = 0;
        for (std::size_t i = 0; i < a.pixels.size(); ++i) sum += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
        return sum / double(a.pixels.size());
    }
    static bool loadPng(const fs::path& file, RgbaImage& image, std::string& error) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        return decodePng(bytes.data(), bytes.size(), image, error);
    }
    static double brightness(const RgbaImage& image) {
        double sum = 0;
        for (std::size_t i = 0; i < image.pixels.size(); i += 4)
            sum += image.pixels[i] + image.pixels[i + 1] + image.pixels[i + 2];
        return sum / double(image.pixels.size() / 4 * 3);
    }

private:
    fs::path previous_;
};

// One row in each kind of part of the default show: swarm only, the scene, the three speech
// scenes, the rods-only stretch, a credit card, the end card.
TEST_F(CaptureTest, FramesOfEachKindOfPartMatchTheirReferences) {
#ifndef VELMORA_REFERENCE_BUILD
    GTEST_SKIP() << "the references were made by the g++ build; this compiler generates slightly different show data";
#else
    const fs::path references = fs::path(VELMORA_SOURCE_DIR) / "tests" / "capture" / "references";
    const bool write = std::getenv("VELMORA_WRITE_REFERENCES") != nullptr;
    ShowCapture capture;
    for (int row : {100, 500, 2000, 2400, 2800, 3200, 4300, 5200}) {
        const RgbaImage frame = quarter(capture.frameAt(row));
        const fs::path file = references / ("row-" + std::to_string(row) + ".png");
        std::string error;
        if (write) {
            ASSERT_TRUE(savePng(frame, file.string(), error)) << error;
            continue;
        }
        RgbaImage reference;
        ASSERT_TRUE(loadPng(file, reference, error)) << file << ": " << error;
        ASSERT_EQ(reference.width, frame.width);
        ASSERT_EQ(reference.height, frame.height);
        const double difference = meanDifference(frame, reference);
        EXPECT_LT(difference, 2.0) << "row " << row;
        if (difference >= 2.0) savePng(frame, (fs::path(VELMORA_BINARY_DIR) / file.filename()).string(), error);
    }
#endif
}

TEST_F(CaptureTest, RehearsedFramesLeadToTheSamePictureAsDrawnOnes) {
    // Row 1513 follows a photo flash key (track 15 at row 1512 in the default choreography is
    // not assumed: whatever happens there must come out the same either way).
    RgbaImage rehearsed, drawn;
    {
        ShowCapture capture;
        rehearsed = capture.frameAt(1513.5);
    }
    {
        ShowCapture capture;
        capture.rehearseTo(1490.0);
        for (double row = 1491.0; row < 1513.5; row += 1.0) capture.frameAt(row);
        drawn = capture.frameAt(1513.5);
    }
    EXPECT_EQ(meanDifference(rehearsed, drawn), 0.0);
    EXPECT_GT(brightness(drawn), 5.0) << "the frame shows something";
}

TEST_F(CaptureTest, SpeechAndEndCardFramesDifferFromTheSwarm) {
    ShowCapture capture;
    const RgbaImage swarm = capture.frameAt(3200);
    const RgbaImage end = capture.frameAt(5600);
    EXPECT_GT(meanDifference(quarter(swarm), quarter(end)), 5.0);
    // Seeking back replays from there, as the show does after the tracker moves it.
    const RgbaImage speech = capture.frameAt(2400);
    EXPECT_GT(brightness(speech), brightness(swarm)) << "the speech scene is a bright full-screen picture";
}

// Past the sync file's last row the show reads that row: the end card stays, as at the last row.
TEST_F(CaptureTest, RowsPastTheLastRowShowTheLastRowsPicture) {
    SyncTracks tracks;
    ASSERT_TRUE(tracks.reload());
    const double last = tracks.rowCount() - 1.0;
    ShowCapture capture;
    const RgbaImage before = quarter(capture.frameAt(last - 1.0));  // the end card
    for (const double row : {last, last + 1.0, last + 0.5 + 31.0 * 60.0}) {
        const RgbaImage frame = quarter(capture.frameAt(row));
        EXPECT_LT(meanDifference(before, frame), 0.5) << row;
    }
}

}  // namespace
