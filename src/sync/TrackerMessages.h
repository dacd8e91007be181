#pragma once

#include <cstdint>

// The window messages between the show and the tracker (both directions use 0x501).
constexpr unsigned MSG_TRACKER_ROW = 0x501;     // show → tracker: the integer row now playing;
                                                // tracker → show: while paused, jump to the row
constexpr unsigned MSG_TRACKER_PLAY = 0x502;    // toggle pause; on resume, play from the row
constexpr unsigned MSG_TRACKER_RELOAD = 0x503;  // read the sync file again

// The tracker's window, found by class and title; and the show's.
constexpr const char* trackerWindowName = "THE TRACKER!!!";
constexpr const char* showWindowClass = "d3d9";
constexpr const char* showWindowTitle = "Velmora";

// 155 beats a minute of 176400-byte seconds, 12 rows a beat.
constexpr double trackerBytesPerBeat = 68283.87096774194;
constexpr double trackerRowsPerBeat = 12.0;

// The music stream's byte position of a tracker row (the row is the message's wParam taken as
// an unsigned 32-bit number).
inline std::uint64_t trackerRowToBytePosition(std::uint32_t row) {
    return static_cast<std::uint64_t>(static_cast<double>(row) * (1.0 / trackerRowsPerBeat) * trackerBytesPerBeat);
}
