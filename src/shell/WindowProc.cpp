#include "shell/WindowProc.h"

#include "platform/win/WinApi.h"
#include "shell/GraphicsDevice.h"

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
        case MSG_TRACKER_RELOAD: {
            // Requests that arrive before the music and the sync tracks exist are ignored.
            const GraphicsDevice* show = GraphicsDevice::current;
            if (show == nullptr || show->music == nullptr || show->tracks == nullptr) return 0;
            // Seeking, pausing and reloading come with the music player and the sync tracks.
            return 0;
        }

        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}
