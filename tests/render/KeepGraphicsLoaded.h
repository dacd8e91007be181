#pragma once

#include "platform/gfx/OffscreenDevice.h"

// Keeps one small off-screen device for the rest of the process, so the OpenGL driver stays
// loaded after the tests' own devices are gone: the driver's process-lifetime allocations are
// then still attributed to it when the leak checker runs at exit (and suppressed by name),
// instead of to an unloaded, unknown module.
inline void keepGraphicsLoaded() {
    static OffscreenDevice* const keeper = new OffscreenDevice(16, 16);
    static_cast<void>(keeper);
}
