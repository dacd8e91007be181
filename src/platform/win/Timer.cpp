// timeGetTime: milliseconds of a monotonic clock. Leaves out timeBeginPeriod and the other
// multimedia timer calls (the clock is always as fine as a millisecond).

#include <chrono>

#include "platform/win/WinApi.h"

DWORD timeGetTime() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}
