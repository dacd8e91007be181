#pragma once

#include <functional>
#include <memory>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/Image.h"
#include "shell/Show.h"
#include "vocab/ShowTiming.h"

// The show of the current folder played off-screen through the show's own code, with music
// time set from tracker rows instead of the audio output. To reach a row it plays every frame
// before it, one row apart, so triggers, picks and fades come out as in the show; those frames
// are rehearsed (the device draws nothing), only the wanted frame is drawn and read back.
class ShowCapture {
public:
    // Selects SDL's off-screen video and silent audio drivers, then starts the show; throws
    // the show's start-up text on failure. Frames are rendered at renderWidth x renderHeight
    // (the show's 800 x 600 space rasterised at that size, 4:3 centred with black bars).
    explicit ShowCapture(unsigned renderWidth = Show::width, unsigned renderHeight = Show::height);
    ~ShowCapture();
    ShowCapture(const ShowCapture&) = delete;
    ShowCapture& operator=(const ShowCapture&) = delete;

    static double secondsOf(double row) { return timing::rowToSeconds(row); }

    // The frame at `row`, after the frames leading to it. Rows before the last one played are
    // reached by playing on from there, as the show does after a seek back.
    const RgbaImage& frameAt(double row);
    // As frameAt, handing the frame over without a copy: `image` receives the pixels and its
    // old buffer is kept for the next read-back.
    void frameInto(double row, RgbaImage& image);
    // Plays the frames up to and including `row` without drawing any.
    void rehearseTo(double row);
    // Draws and presents the frame at `row` without reading it back (benchmarks).
    void drawAt(double row) { play(row, true, false); }

    Show& show() { return *show_; }

    // Called once, right after the first frame has been presented (start-up reports).
    std::function<void()> afterFirstFrame;

private:
    void play(double row, bool draw, bool readBack);

    std::unique_ptr<Show> show_;
    double seconds_ = 0.0;
    double lastRow_ = -1.0;
    bool capture_ = false;
    RgbaImage frame_;
};

// The music of the current folder's show between two rows as a 44.1 kHz 16-bit stereo WAV
// file; throws a text on failure.
void writeMusicCut(double fromRow, double toRow, const std::string& path);

// `frames` stereo frames (44.1 kHz, interleaved) of the show's music from `fromSeconds` on,
// the first at the sample nearest that time; silence past the end. Throws a text on failure.
std::vector<std::int16_t> musicCut(double fromSeconds, std::uint64_t frames);
// The length of the show's music in seconds.
double musicSeconds();
