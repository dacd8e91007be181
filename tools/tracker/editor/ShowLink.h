#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/win/CrossProcessWindows.h"
#include "sync/TrackerMessages.h"

// The tracker's side of the link as the editor uses it: the window the show reports its rows
// to, and the requests to a show that may come, go and come back at any time.
class ShowLink {
public:
    // Opens the tracker window; false when the window layer is unusable.
    bool open();
    std::vector<int> descriptors() const { return windows_.descriptors(); }
    // Serves the show's reports; the last row reported since the previous call, if any.
    std::optional<long long> serve();
    struct Answer {
        enum class Kind { absent, silent, answered };
        Kind kind = Kind::absent;  // no show window / a window that did not answer in time / an answer
        TrackerStatus status;
    };
    // Asks the show's state.
    Answer status();
    // One request; false when no show answers.
    bool send(unsigned message, std::uint32_t row = 0, std::intptr_t lParam = 0);

private:
    CrossProcessWindows windows_;
    std::optional<long long> reported_;
};
