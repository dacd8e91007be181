#pragma once

#include "platform/win/WinTypes.h"

class GraphicsDevice;
class ShowPlayback;

// The viewer's keys in the show's window, taken from the frame loop's message pump:
//   Space             pause / resume
//   Left / Right      one bar (48 rows) back / forward from the music's time now
//   Home              the start
//   F11, Alt+Enter    full screen on / off
// Escape is the frame loop's own (its key-state poll). Returns true for a key handled here.
// Without a playback (before the music and the sync tracks exist) the playback keys do nothing.
bool handleShowKey(GraphicsDevice& window, ShowPlayback* playback, const MSG& message);
