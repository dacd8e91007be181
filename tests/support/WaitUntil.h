#pragma once

// Polls a condition until it holds or a bound passes. The bounds are generous: the machines
// running the suites are shared and slow at times, and a passing test never waits them out.
#include <chrono>
#include <functional>

namespace velmora_test {

// True as soon as `ready` holds, looking every `every`; false when `limit` passed first (the
// condition is looked at once more at the end). Pass a longer `every` when one look is costly
// (it starts a process, say).
bool waitUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit = std::chrono::seconds(20),
               std::chrono::milliseconds every = std::chrono::milliseconds(10));

}  // namespace velmora_test
