#include "shell/TrackerControl.h"

LRESULT forwardTrackerMessage(TrackerControl& control, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto row = static_cast<std::uint32_t>(wParam);
    switch (message) {
        case MSG_TRACKER_ROW:
            // A jump only moves a paused show: the picture follows, the music stays paused.
            if (control.paused()) control.jumpTo(row);
            return 0;
        case MSG_TRACKER_PLAY:
            // Edits made during the pause take effect from the resume row on.
            if (!control.paused()) control.pause();
            else control.playFrom(row);
            return 0;
        case MSG_TRACKER_PAUSE:
            if (!control.paused()) control.pause();
            if (lParam == 1) control.jumpTo(row);
            return 0;
        case MSG_TRACKER_RESUME:
            control.playFrom(row);
            return 0;
        case MSG_TRACKER_STATUS:
            return control.status().encode();
        case MSG_TRACKER_RELOAD:
            control.reload();
            return 0;
        default:
            return 0;
    }
}
