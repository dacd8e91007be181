/*
 * Links the editor and the show through CrossProcessWindows. open publishes the tracker window,
 * whose handler keeps only the last row reported with MSG_TRACKER_ROW. serve pumps pending
 * requests and then hands that row out once. status and send look up the show window on every
 * call, so a show that starts after the editor is still found.
 */
#include "ShowLink.h"

bool ShowLink::open() {
    return windows_.publish(this, trackerWindowName, trackerWindowName,
                            [this](unsigned message, std::uintptr_t wParam, std::intptr_t) {
                                if (message == MSG_TRACKER_ROW) reported_ = static_cast<int>(wParam);
                                return std::intptr_t{0};
                            });
}

std::optional<long long> ShowLink::serve() {
    windows_.serviceRequests();
    std::optional<long long> row = reported_;
    reported_.reset();
    return row;
}

ShowLink::Answer ShowLink::status() {
    const auto show = windows_.find(showWindowClass, showWindowTitle);
    if (!show) return {};
    const std::optional<std::intptr_t> answer = windows_.send(*show, MSG_TRACKER_STATUS, 0, 0);
    // A show window that exists but gives no answer is kept apart from no window at all.
    if (!answer) return {Answer::Kind::silent, {}};
    return {Answer::Kind::answered, TrackerStatus::decode(*answer)};
}

bool ShowLink::send(unsigned message, std::uint32_t row, std::intptr_t lParam) {
    const auto show = windows_.find(showWindowClass, showWindowTitle);
    return show && windows_.send(*show, message, row, lParam).has_value();
}
