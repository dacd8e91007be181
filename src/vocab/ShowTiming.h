#pragma once

// The show's tempo, written once: music time in seconds, beats at 155 a minute, 12 tracker
// rows a beat and 4 beats a bar, and the music stream's bytes (44100 Hz, 16-bit stereo).
namespace timing {

constexpr double beatsPerMinute = 155.0;
constexpr double beatsPerSecond = beatsPerMinute / 60.0;  // 2.5833333333333335
constexpr int rowsPerBeat = 12;
constexpr int beatsPerBar = 4;
constexpr int rowsPerBar = rowsPerBeat * beatsPerBar;
constexpr double bytesPerSecond = 176400.0;

// Seconds to rows as the frame loop computes them: seconds × beats a second × rows a beat.
constexpr double secondsToRow(double seconds) { return seconds * beatsPerSecond * rowsPerBeat; }
constexpr double rowToSeconds(double row) { return row / (beatsPerSecond * rowsPerBeat); }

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

}  // namespace timing
