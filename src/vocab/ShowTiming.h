#pragma once

#include <cstdint>

// The show's tempo, written once: music time in seconds, beats at 155 a minute, 12 tracker
// rows a beat and 4 beats a bar, and the music stream's bytes (44100 Hz, 16-bit stereo).
// Every other place converts through these; no other file writes the figures.
namespace timing {

constexpr double beatsPerMinute = 155.0;
constexpr double beatsPerSecond = beatsPerMinute / 60.0;  // 2.5833333333333335
constexpr double secondsPerBeat = 60.0 / beatsPerMinute;
constexpr int rowsPerBeat = 12;
constexpr int beatsPerBar = 4;
constexpr int rowsPerBar = rowsPerBeat * beatsPerBar;

// The music stream: 44100 sample frames a second of two 16-bit samples.
constexpr std::uint64_t bytesPerSampleFrame = 4;
constexpr std::uint64_t sampleFramesPerSecond = 44100;
constexpr std::uint64_t streamBytesPerSecond = sampleFramesPerSecond * bytesPerSampleFrame;  // 176400
constexpr double bytesPerSecond = static_cast<double>(streamBytesPerSecond);
// Rows a second, a whole number at this tempo (155 / 60 × 12 = 31).
constexpr std::uint64_t rowsPerSecond = static_cast<std::uint64_t>(beatsPerMinute) * rowsPerBeat / 60;
static_assert(rowsPerSecond * 60 == static_cast<std::uint64_t>(beatsPerMinute) * rowsPerBeat,
              "the stream positions of rows below assume a whole number of rows a second");

// Seconds to rows as the frame loop computes them: seconds × beats a second × rows a beat.
constexpr double secondsToRow(double seconds) { return seconds * beatsPerSecond * rowsPerBeat; }
constexpr double rowToSeconds(double row) { return row / (beatsPerSecond * rowsPerBeat); }
constexpr double secondsToBeats(double seconds) { return seconds * beatsPerSecond; }
constexpr double beatsToSeconds(double beats) { return beats / beatsPerSecond; }

// The row a frame shows at a music time: the product in double, stored as a float.
constexpr float frameRow(double seconds) { return static_cast<float>(secondsToRow(seconds)); }

// Music time and the stream's byte position: bytes / 176400 in double, and back (truncate the
// product to get a byte position; it need not lie on a sample frame).
constexpr double bytesToSeconds(double bytes) { return bytes / bytesPerSecond; }
constexpr double secondsToBytes(double seconds) { return seconds * bytesPerSecond; }

// The stream position (a whole sample frame) at which the frame loop shows `row`: the first
// frame at or after the row's exact time, 44100 / 31 frames a row, moved on while the frame
// loop's own double-and-float arithmetic would still read the row before. Truncating the
// plain product (row / 12 × 68283.87 bytes) lands up to a frame short, which reads as the
// previous row for about half of all rows.
constexpr std::uint64_t rowToStreamBytes(std::uint32_t row) {
    std::uint64_t frames = (static_cast<std::uint64_t>(row) * sampleFramesPerSecond + rowsPerSecond - 1) / rowsPerSecond;
    // A float holds every row below 2^24 exactly; above it the nearest float is all a frame
    // can show, so the search is bounded.
    for (int step = 0; step < 4; ++step) {
        const double seconds = static_cast<double>(frames * bytesPerSampleFrame) / bytesPerSecond;
        if (frameRow(seconds) >= static_cast<float>(row)) break;
        ++frames;
    }
    return frames * bytesPerSampleFrame;
}

// The stream position of a row of music time, fractions allowed: a whole row lands on the row
// itself (rowToStreamBytes); any other on the sample frame at or before its time.
inline std::uint64_t positionToStreamBytes(double row) {
    if (!(row > 0.0)) return 0;
    if (row == static_cast<double>(static_cast<std::uint32_t>(row)) && row < 4294967296.0)
        return rowToStreamBytes(static_cast<std::uint32_t>(row));
    return static_cast<std::uint64_t>(rowToSeconds(row) * static_cast<double>(sampleFramesPerSecond)) * bytesPerSampleFrame;
}

// A row as bar, beat within the bar and row within the beat (for a row of zero or more).
struct BarBeatRow {
    long long bar;
    int beat;
    int row;
};
constexpr BarBeatRow toBarBeatRow(long long row) {
    return {row / rowsPerBar, static_cast<int>(row % rowsPerBar / rowsPerBeat), static_cast<int>(row % rowsPerBeat)};
}
constexpr long long fromBarBeatRow(long long bar, long long beat, long long row) {
    return (bar * beatsPerBar + beat) * rowsPerBeat + row;
}

// Angles on tracks: 1024 units a turn (the camera roll and the centrepiece's rotations).
constexpr float trackUnitsPerTurn = 1024.0f;
constexpr float trackUnitsToRadians = (1.0f / trackUnitsPerTurn) * 6.283185307179586f;
// Scales and the morph duration on tracks: 16 units a whole.
constexpr float trackUnitsToScale = 1.0f / 16.0f;

}  // namespace timing
