#pragma once

#include "platform/win/CrossProcessHooks.h"

// The hooks that make the windows of this process findable and messageable from other
// processes of the same user (see CrossProcessWindows), in the per-user directory. Only
// FindWindowA, SendMessageA and SendMessageTimeoutA cross processes this way.
CrossProcessHooks standardCrossProcessHooks();
