#include "shell/WindowProc.h"

#include <cstdint>

#include "platform/win/WinApi.h"
#include "shell/GraphicsDevice.h"
#include "shell/Playback.h"
#include "sync/SyncTracks.h"

namespace {

// The music and the sync file to the tracker row in wParam (read as an unsigned 32-bit row).
// The jump and the toggle use the row's byte truncated, which music time reads a hair before
// the row (row 120 shows as 119.9999); the explicit requests land one byte later, on the row
// itself, so the picture shows the row the tracker asked for.
void jumpToTrackerRow(GraphicsDevice& show, WPARAM wParam, bool ontoRow = false) {
    jumpToBytes(show, trackerRowToBytePosition(static_cast<std::uint32_t>(wParam)) + (ontoRow ? 1 : 0));
}

}  // namespace

LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE:
            // The frame loop ends on WM_QUIT; the window itself goes with the GraphicsDevice.
            PostQuitMessage(0);
            return 0;

        case WM_SYSCOMMAND:
            // Compared exactly: the show refuses only these two requests as they are sent.
            if (wParam == SC_SCREENSAVE || wParam == SC_MONITORPOWER) return 0;
            return DefWindowProcA(window, message, wParam, lParam);

        case MSG_TRACKER_ROW:
        case MSG_TRACKER_PLAY:
        case MSG_TRACKER_RELOAD:
        case MSG_TRACKER_PAUSE:
        case MSG_TRACKER_RESUME:
        case MSG_TRACKER_STATUS: {
            // Requests that arrive before the music and the sync tracks exist are ignored (a
            // status then reads "not ready").
            GraphicsDevice* show = GraphicsDevice::current;
            if (show == nullptr || show->music == nullptr || show->tracks == nullptr) return 0;
            // Reading the sync file again also re-arms every key, so keys at the target row fire.
            if (message == MSG_TRACKER_ROW) {
                // A jump only moves a paused show: the picture follows, the music stays paused.
                if (show->paused) {
                    jumpToTrackerRow(*show, wParam);
                    pauseShow(*show);
                }
            } else if (message == MSG_TRACKER_PLAY) {
                if (!show->paused) {
                    pauseShow(*show);
                } else {
                    // Edits made during the pause take effect from the resume row on.
                    jumpToTrackerRow(*show, wParam);
                    resumeShow(*show);
                }
            } else if (message == MSG_TRACKER_PAUSE) {
                if (!show->paused) pauseShow(*show);
                // lParam 1: also move to the row in wParam, as a jump does.
                if (lParam == 1) {
                    jumpToTrackerRow(*show, wParam, true);
                    pauseShow(*show);
                }
            } else if (message == MSG_TRACKER_RESUME) {
                jumpToTrackerRow(*show, wParam, true);
                resumeShow(*show);
            } else if (message == MSG_TRACKER_STATUS) {
                return TrackerStatus{true, show->paused, show->tracks->rowIndex()}.encode();
            } else {
                show->tracks->reload();
            }
            return 0;
        }

        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}
