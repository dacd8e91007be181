/*
 * Turns user text into a reduced, range-checked frame-rate fraction, prints it back, and counts
 * the frames that start within a duration. parse picks one of three forms by the first '/' or '.',
 * builds num and den from digit runs read by digits, reduces them by their gcd, then checks the
 * range. Every failure fills the optional error text through fail and returns nullopt.
 */
#include "FrameRate.h"

#include <cmath>
#include <numeric>

namespace {

// Up to 9 digits: every value fits the 32-bit fractions the encoder's time bases hold.
bool digits(std::string_view text, std::int64_t& value) {
    // Nine digits at most keep value below 10^9, so the int64 cannot overflow; an empty run fails,
    // so "/30" and "30/" are refused.
    if (text.empty() || text.size() > 9) return false;
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

bool fail(std::string* error, std::string_view text, const char* why) {
    if (error != nullptr) {
        // Quotes at most 32 characters of the input, marked "..." when cut, so a long argument
        // cannot flood the message.
        std::string shown(text.substr(0, 32));
        if (text.size() > 32) shown += "...";
        *error = "bad frame rate \"" + shown + "\": " + why + " (30, 29.97 or 60000/1001)";
    }
    return false;
}

}  // namespace

std::optional<FrameRate> FrameRate::parse(std::string_view text, std::string* error) {
    FrameRate rate;
    const auto slash = text.find('/');
    const auto point = text.find('.');
    if (slash != std::string_view::npos) {
        // Only the first slash splits; a second one lands in the denominator and fails there.
        if (!digits(text.substr(0, slash), rate.num) || !digits(text.substr(slash + 1), rate.den)) {
            fail(error, text, "not a fraction of two whole numbers");
            return std::nullopt;
        }
    } else if (point != std::string_view::npos) {
        const std::string_view whole = text.substr(0, point), fraction = text.substr(point + 1);
        std::int64_t w = 0, f = 0;
        // An empty whole part is allowed (".5" reads as 5/10), but the fraction needs 1 to 6
        // digits, so "30." fails.
        if ((!whole.empty() && !digits(whole, w)) || !digits(fraction, f) || fraction.size() > 6) {
            fail(error, text, "not a number");
            return std::nullopt;
        }
        rate.den = 1;
        // den is 10 to the number of fraction digits: "29.97" gives den 100 and num 29 × 100 + 97
        // = 2997.
        for (std::size_t i = 0; i < fraction.size(); ++i) rate.den *= 10;
        rate.num = w * rate.den + f;
    } else if (!digits(text, rate.num)) {
        fail(error, text, "not a number");
        return std::nullopt;
    }
    // Also catches "0/0", whose gcd of zero would make the divisions below divide by zero.
    if (rate.num == 0 || rate.den == 0) {
        fail(error, text, "must be more than zero");
        return std::nullopt;
    }
    // Example: "60/2" becomes 30/1, so text() prints "30".
    const std::int64_t common = std::gcd(rate.num, rate.den);
    rate.num /= common;
    rate.den /= common;
    if (rate.num > std::int64_t(1000) * rate.den || rate.num * 100 < rate.den || rate.num > INT32_MAX ||
        rate.den > INT32_MAX) {
        fail(error, text, "outside 1/100 to 1000 frames a second");
        return std::nullopt;
    }
    return rate;
}

std::int64_t FrameRate::framesWithin(double seconds) const {
    // NaN compares false here too, so it gives 0 like negative and zero durations.
    if (!(seconds > 0.0)) return 0;
    // A hair below the exact product, so that 2 s at 30/1 is 60 frames, not 61.
    return static_cast<std::int64_t>(std::ceil(seconds * double(num) / double(den) - 1e-6));
}

std::string FrameRate::text() const {
    return den == 1 ? std::to_string(num) : std::to_string(num) + "/" + std::to_string(den);
}
