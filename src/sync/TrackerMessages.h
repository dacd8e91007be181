#pragma once

#include <cstdint>

#include "vocab/ShowTiming.h"

// The window messages between the show and the tracker (both directions use 0x501).
constexpr unsigned MSG_TRACKER_ROW = 0x501;     // show → tracker: the integer row now playing;
                                                // tracker → show: while paused, jump to the row
constexpr unsigned MSG_TRACKER_PLAY = 0x502;    // toggle pause; on resume, play from the row
constexpr unsigned MSG_TRACKER_RELOAD = 0x503;  // read the sync file again
// Explicit requests beside the toggle, for the editor:
constexpr unsigned MSG_TRACKER_PAUSE = 0x504;   // pause (nothing when already paused); with
                                                // lParam 1 also move to the row in wParam
constexpr unsigned MSG_TRACKER_RESUME = 0x505;  // play from the row in wParam (a playing show jumps there)
constexpr unsigned MSG_TRACKER_STATUS = 0x506;  // answers the show's state (TrackerStatus)

// The only messages another process may send the show.
constexpr bool isTrackerRequest(unsigned message) {
    return message >= MSG_TRACKER_ROW && message <= MSG_TRACKER_STATUS;
}

// The answer to MSG_TRACKER_STATUS: 0 while the show is still starting (no music or tracks yet),
// else bit 0 is set when paused and the bits above hold the integer row playing plus one.
struct TrackerStatus {
    bool ready = false;
    bool paused = false;
    long long row = 0;

    constexpr std::intptr_t encode() const {
        return ready ? static_cast<std::intptr_t>(((row + 1) << 1) | (paused ? 1 : 0)) : 0;
    }
    static constexpr TrackerStatus decode(std::intptr_t answer) {
        if (answer <= 0) return {};
        return {true, (answer & 1) != 0, static_cast<long long>(answer >> 1) - 1};
    }
};

// The tracker's window, found by class and title; and the show's.
constexpr const char* trackerWindowName = "THE TRACKER!!!";
constexpr const char* showWindowClass = "d3d9";
constexpr const char* showWindowTitle = "Velmora";

// The music stream's byte position of a tracker row (the row is the message's wParam taken as
// an unsigned 32-bit number): a whole sample frame at which the next frame shows that row.
constexpr std::uint64_t trackerRowToBytePosition(std::uint32_t row) { return timing::rowToStreamBytes(row); }
