#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A frame rate as an exact fraction of frames a second (60000/1001, 30/1), so that frame N
// is at N × den / num seconds with no drift however long the video.
struct FrameRate {
    std::int64_t num = 30;
    std::int64_t den = 1;

    // Reads an integer ("30"), a decimal ("29.97", kept exactly as 2997/100) or a fraction
    // ("60000/1001"); the result is reduced. Rates from 1/100 to 1000 frames a second.
    static std::optional<FrameRate> parse(std::string_view text, std::string* error = nullptr);

    // Seconds from the first frame to frame `frame`.
    double secondsOf(std::int64_t frame) const { return double(frame * den) / double(num); }
    // How many frames start within `seconds` of the first (frames 0 .. n-1 with time < seconds).
    std::int64_t framesWithin(double seconds) const;
    double perSecond() const { return double(num) / double(den); }
    std::string text() const;  // "30" or "60000/1001"
};
