#pragma once

#include "platform/win/WinTypes.h"

// The tracker's requests to the show (and the show's row report to the tracker).
constexpr UINT MSG_TRACKER_ROW = WM_USER + 0x101;     // 0x501: while paused, jump to row wParam
constexpr UINT MSG_TRACKER_PLAY = WM_USER + 0x102;    // 0x502: toggle pause; resume from row wParam
constexpr UINT MSG_TRACKER_RELOAD = WM_USER + 0x103;  // 0x503: read the sync file again

// The procedure of the show's window: closing the window ends the frame loop, the screen
// saver and monitor power-down are refused, and the tracker's requests are obeyed through
// GraphicsDevice::current.
LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
