#pragma once

#include "platform/win/WinTypes.h"
#include "sync/TrackerMessages.h"  // MSG_TRACKER_ROW, MSG_TRACKER_PLAY, MSG_TRACKER_RELOAD

// The procedure of the show's window: closing the window ends the frame loop, the screen
// saver and monitor power-down are refused, and the tracker's requests are obeyed through
// GraphicsDevice::current.
LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
