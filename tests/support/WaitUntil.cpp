/*
 * Looks at ready every `every` until the steady-clock end, then once more, so a condition coming
 * true during the last sleep still counts.
 */
#include "WaitUntil.h"

#include <thread>

namespace velmora_test {

bool waitUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit, std::chrono::milliseconds every) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (ready()) return true;
        std::this_thread::sleep_for(every);
    }
    return ready();
}

}  // namespace velmora_test
