#include "sync/TrackerLink.h"

#include "platform/win/WinApi.h"
#include "sync/TrackerMessages.h"

#include <cstdint>

void TrackerLink::notify(int intRow) {
    if (intRow == lastSentRow_) {
        return;
    }
    const HWND tracker = FindWindowA(trackerWindowName, trackerWindowName);
    if (tracker == nullptr) {
        return;
    }
    // Synchronous: the frame goes on once the tracker has taken the row (or given up on it).
    SendMessageA(tracker, MSG_TRACKER_ROW, static_cast<WPARAM>(static_cast<std::intptr_t>(intRow)), 0);
    lastSentRow_ = intRow;
}
