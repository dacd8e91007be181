#include "shell/WindowProc.h"

#include <cstdint>

#include "platform/win/WinApi.h"
#include "shell/GraphicsDevice.h"
#include "shell/TrackerControl.h"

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
            if (show == nullptr || show->trackerControl == nullptr) return 0;
            return forwardTrackerMessage(*show->trackerControl, message, wParam, lParam);
        }

        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}
