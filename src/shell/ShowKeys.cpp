#include "shell/ShowKeys.h"

#include <algorithm>

#include "audio/MusicPlayer.h"
#include "shell/GraphicsDevice.h"
#include "shell/Playback.h"
#include "vocab/ShowTiming.h"

namespace {

// Not the frame's row: keys pressed within one frame add up.
double rowNow(GraphicsDevice& show) {
    return show.music != nullptr ? timing::secondsToRow(show.music->time()) : 0.0;
}

}  // namespace

bool handleShowKey(GraphicsDevice& show, const MSG& message) {
    const bool alt = (message.lParam & KF_ALTDOWN_BIT) != 0;
    if (message.message == WM_SYSKEYDOWN && alt && message.wParam == WPARAM(VK_RETURN)) {
        show.setFullScreen(!show.fullScreen());
        return true;
    }
    if (message.message != WM_KEYDOWN) return false;
    switch (message.wParam) {
        case VK_SPACE:
            if (show.paused) resumeShow(show);
            else pauseShow(show);
            return true;
        case VK_LEFT:
            jumpToRow(show, std::max(0.0, rowNow(show) - timing::rowsPerBar));
            return true;
        case VK_RIGHT:
            jumpToRow(show, rowNow(show) + timing::rowsPerBar);
            return true;
        case VK_HOME:
            jumpToRow(show, 0.0);
            return true;
        case VK_F11:
            show.setFullScreen(!show.fullScreen());
            return true;
        default:
            return false;
    }
}
