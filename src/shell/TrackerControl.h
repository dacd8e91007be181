#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"
#include "sync/TrackerMessages.h"

// What the tracker may ask of a running show: pause, play from a row, jump to a row while
// paused, read the sync file again, and tell its state. The window procedure forwards the
// tracker's messages to it (forwardTrackerMessage) and knows nothing of the music or the
// tracks behind it.
class TrackerControl {
public:
    virtual ~TrackerControl() = default;

    virtual bool paused() const = 0;
    virtual void pause() = 0;
    // Reads the sync file again, moves the show clock to the row and plays.
    virtual void playFrom(std::uint32_t row) = 0;
    // Reads the sync file again and moves the show clock to the row; the music stays paused.
    virtual void jumpTo(std::uint32_t row) = 0;
    virtual void reload() = 0;
    virtual TrackerStatus status() const = 0;
};

// Obeys one tracker message (MSG_TRACKER_ROW ... MSG_TRACKER_STATUS; the row is wParam taken as
// an unsigned 32-bit number) and returns the window procedure's answer: the encoded status
// for MSG_TRACKER_STATUS, else 0.
//   0x501 row     a paused show jumps to the row; a playing one ignores it
//   0x502 play    toggles: pauses a playing show, plays a paused one from the row
//   0x503 reload  reads the sync file again
//   0x504 pause   pauses; with lParam 1 also jumps to the row
//   0x505 resume  plays from the row (a playing show jumps there)
//   0x506 status  the state, encoded as TrackerStatus
LRESULT forwardTrackerMessage(TrackerControl& control, UINT message, WPARAM wParam, LPARAM lParam);
