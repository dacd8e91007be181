#pragma once

#include <cstdint>
#include <vector>

#include "platform/win/WinTypes.h"

// Shared between the window and message-queue parts of the windows stand-in.
namespace winstandin {

// The live windows of this process, in creation order (the first is the focus window).
const std::vector<HWND>& localWindows();
bool isLocalWindow(HWND window);
// The window behind an SDL window id, or null.
HWND windowForSdlId(std::uint32_t id);
// True while at least one window holds SDL's video subsystem open.
bool videoActive();

// Turns pending SDL events into queued messages and key states.
void pumpSdlEvents();
// Drops queued messages addressed to a window that is going away.
void forgetMessagesFor(HWND window);

}  // namespace winstandin
