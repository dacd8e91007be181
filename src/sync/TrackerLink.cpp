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
    // Bounded well below a frame, and not waited on at all while the tracker still owes the
    // answer to an earlier row (stopped, or not reading): the row is dropped then and counts
    // as not sent, so the tracker gets the row of the moment once it answers again.
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutA(tracker, MSG_TRACKER_ROW, static_cast<WPARAM>(static_cast<std::intptr_t>(intRow)), 0,
                            SMTO_ABORTIFHUNG, rowTimeoutMs, &answer) != 0) {
        lastSentRow_ = intRow;
    }
}
