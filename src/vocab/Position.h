#pragma once

#include <optional>
#include <string>
#include <string_view>

// A position in the show as people write it on command lines and in the editor:
//   1920       a tracker row (fractions allowed: 1920.5)
//   40:        bar 40; 40:2 its third beat; 40:2:6 six rows into that beat
//              (4 beats a bar, 12 rows a beat; beat below 4, row below 12)
//   74.3s      seconds of music time
// A bare number is always a row, as every tool has read it; bars need the colon.
struct Position {
    double row = 0.0;  // tracker rows from the start, zero or more

    double seconds() const;

    // Parses one of the forms above; on failure returns nothing and, when `error` is given,
    // says what is wrong in one line naming the text.
    static std::optional<Position> parse(std::string_view text, std::string* error = nullptr);
    static Position fromSeconds(double seconds);
};

// A row written as BAR:BEAT:ROW (the whole row; "40:2:6").
std::string formatBarBeatRow(long long row);
