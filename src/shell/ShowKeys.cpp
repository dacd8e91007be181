/*
 * Maps key messages from the message pump to window and playback actions. It returns true when the
 * key is used here, so the caller knows the message was taken.
 */
#include "shell/ShowKeys.h"

#include <algorithm>

#include "shell/GraphicsDevice.h"
#include "shell/ShowPlayback.h"
#include "vocab/ShowTiming.h"

bool handleShowKey(GraphicsDevice& window, ShowPlayback* playback, const MSG& message) {
    // The Alt state comes from the message's lParam, not from a key-state query.
    const bool alt = (message.lParam & KF_ALTDOWN_BIT) != 0;
    // Windows sends Alt+Enter as WM_SYSKEYDOWN, not WM_KEYDOWN, so it is tested before the
    // WM_KEYDOWN filter below.
    if (message.message == WM_SYSKEYDOWN && alt && message.wParam == WPARAM(VK_RETURN)) {
        window.setFullScreen(!window.fullScreen());
        return true;
    }
    if (message.message != WM_KEYDOWN) return false;
    switch (message.wParam) {
        case VK_SPACE:
            // With no playback yet, Space is still reported as handled.
            if (playback == nullptr) return true;
            if (playback->paused()) playback->resume();
            else playback->pause();
            return true;
        case VK_LEFT:
            // Not the frame's row: keys pressed within one frame add up.
            if (playback != nullptr) playback->jumpToRow(std::max(0.0, playback->rowNow() - timing::rowsPerBar));
            return true;
        case VK_RIGHT:
            if (playback != nullptr) playback->jumpToRow(playback->rowNow() + timing::rowsPerBar);
            return true;
        case VK_HOME:
            if (playback != nullptr) playback->jumpToRow(0.0);
            return true;
        case VK_F11:
            window.setFullScreen(!window.fullScreen());
            return true;
        default:
            return false;
    }
}
