#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "FrameRate.h"
#include "FrameSize.h"
#include "vocab/Position.h"

// What `velmora-capture --video FILE` was asked for.
struct VideoOptions {
    std::string path;
    std::optional<Position> from, to;  // neither: the whole show
    FrameSize size;
    FrameRate rate;
    bool force = false;  // replace an existing FILE
    bool quiet = false;  // no progress
};

// The stretch a video shows: its first frame's time, its end, and the frames in between
// (frame k at from + k × den / num seconds, every frame before `to`).
struct VideoStretch {
    double fromSeconds = 0.0;
    double toSeconds = 0.0;
    std::int64_t frames = 0;
};

// After the music the show keeps its end card up; the whole-show video holds it this long.
constexpr double kEndCardSeconds = 5.0;

// The stretch for the options: from..to as given, or the start to the end of the music
// plus the end card. Throws a text when it holds no frame.
VideoStretch videoStretch(const VideoOptions& options, double musicSeconds);

// Renders the show of the current folder and encodes it with its music into options.path,
// written under a temporary name beside it and renamed when complete. SIGINT and SIGTERM stop
// it after the current frame, leaving a complete, playable file of the frames done.
// Returns 0 when done, 128 + the signal number when stopped by one; throws a text on failure
// (and leaves no file behind).
int captureVideo(const VideoOptions& options);
