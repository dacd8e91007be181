/*
 * Parses the three written position forms into tracker rows and prints whole rows as bar, beat and
 * row. A trailing s selects seconds, any colon selects bar fields, anything else is a bare row.
 * Each path converts through timing's figures and then meets the same one-day limit on the row.
 * Every failure goes through fail, which fills the optional message and returns false, so each
 * branch ends the same way.
 */
#include "vocab/Position.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "vocab/ShowTiming.h"

namespace {

// Positions beyond a day of music are certainly mistakes, and keep every conversion exact.
constexpr double maxSeconds = 24.0 * 3600.0;
// The limit in rows: 86400 seconds × 31 rows a second = 2,678,400 rows.
constexpr double maxRow = timing::secondsToRow(maxSeconds);

bool fail(std::string* error, std::string_view text, const char* why) {
    if (error != nullptr) {
        // Text longer than 64 characters is cut and ended with "...", so the message stays one
        // line.
        std::string shown(text.substr(0, 64));
        if (text.size() > 64) shown += "...";
        *error = "bad position \"" + shown + "\": " + why + " (a row 1920, bars 40: 40:2 40:2:6, or seconds 74.3s)";
    }
    return false;
}

// A plain decimal number, digits with at most one point, nothing else (no sign, exponent, space).
bool decimal(std::string_view text, double& value) {
    // An empty field or one of more than 32 characters fails before any conversion.
    if (text.empty() || text.size() > 32) return false;
    int digits = 0, points = 0;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '.') {
            ++points;
        } else {
            return false;
        }
    }
    // Refuses "." alone and "1.2.3"; "5." and ".5" pass.
    if (digits == 0 || points > 1) return false;
    // strtod needs a NUL-terminated string, which a string_view need not be.
    const std::string copy(text);
    errno = 0;
    char* end = nullptr;
    value = std::strtod(copy.c_str(), &end);
    // Passes only when strtod read every character, set no range error and gave a finite value.
    return errno == 0 && end == copy.c_str() + copy.size() && std::isfinite(value);
}

bool wholeNumber(std::string_view text, long long& value) {
    double v = 0.0;
    // Any point fails, so "40.5:2" is refused; values above 1e12 fail too, keeping the bar
    // arithmetic well inside long long.
    if (text.find('.') != std::string_view::npos || !decimal(text, v) || v > 1e12) return false;
    value = static_cast<long long>(v);
    return true;
}

}  // namespace

double Position::seconds() const { return timing::rowToSeconds(row); }

Position Position::fromSeconds(double seconds) { return Position{timing::secondsToRow(seconds)}; }

std::optional<Position> Position::parse(std::string_view text, std::string* error) {
    if (text.empty()) {
        fail(error, text, "empty");
        return std::nullopt;
    }
    Position p;
    // The suffix is checked first, so "40:2s" goes the seconds way and fails as not a number.
    if (text.back() == 's') {
        double seconds = 0.0;
        if (!decimal(text.substr(0, text.size() - 1), seconds)) {
            fail(error, text, "not a number of seconds");
            return std::nullopt;
        }
        if (seconds > maxSeconds) {
            fail(error, text, "more than a day");
            return std::nullopt;
        }
        // 74.3s becomes 74.3 × 31 = 2303.3 rows.
        p = fromSeconds(seconds);
    } else if (text.find(':') != std::string_view::npos) {
        long long fields[3] = {0, 0, 0};
        int count = 0;
        std::string_view rest = text;
        // Splits on colons into at most three fields; a fourth field fails before it is read.
        while (true) {
            const auto colon = rest.find(':');
            const std::string_view field = rest.substr(0, colon);
            if (count == 3) {
                fail(error, text, "more than BAR:BEAT:ROW");
                return std::nullopt;
            }
            // "40:" names the bar alone: its empty last field reads as 0.
            const bool emptyLast = field.empty() && colon == std::string_view::npos && count == 1;
            if (!emptyLast && !wholeNumber(field, fields[count])) {
                fail(error, text, "bar, beat and row are whole numbers");
                return std::nullopt;
            }
            ++count;
            if (colon == std::string_view::npos) break;
            rest = rest.substr(colon + 1);
        }
        // Fields carry no sign, so only the upper bounds need checking.
        if (fields[1] >= timing::beatsPerBar) {
            fail(error, text, "a bar has 4 beats (0 to 3)");
            return std::nullopt;
        }
        if (fields[2] >= timing::rowsPerBeat) {
            fail(error, text, "a beat has 12 rows (0 to 11)");
            return std::nullopt;
        }
        // Checked before fromBarBeatRow multiplies: 2,678,400 / 48 = 55800 bars; beat and row
        // within that last bar are caught by the row check below.
        if (fields[0] > static_cast<long long>(maxRow) / timing::rowsPerBar) {
            fail(error, text, "more than a day");
            return std::nullopt;
        }
        // 40:2:6 gives (40 × 4 + 2) × 12 + 6 = 1950.
        p.row = static_cast<double>(timing::fromBarBeatRow(fields[0], fields[1], fields[2]));
    } else {
        // A bare number, fractions allowed, is a row as it stands.
        if (!decimal(text, p.row)) {
            fail(error, text, "not a row number");
            return std::nullopt;
        }
    }
    // The one limit all three forms share; a seconds value within a day can still round just past
    // it.
    if (p.row > maxRow) {
        fail(error, text, "more than a day");
        return std::nullopt;
    }
    return p;
}

std::string formatBarBeatRow(long long row) {
    // Prints the magnitude with a leading minus, since toBarBeatRow expects zero or more.
    if (row < 0) return "-" + formatBarBeatRow(-row);
    const timing::BarBeatRow b = timing::toBarBeatRow(row);
    // 1950 prints as 40:2:6.
    return std::to_string(b.bar) + ":" + std::to_string(b.beat) + ":" + std::to_string(b.row);
}
