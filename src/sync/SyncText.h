#pragma once

#include "sync/SyncFile.h"

#include <cstdint>
#include <string>
#include <vector>

// The sync file as text, for writing choreography by hand and for readable diffs. A round trip
// (format, then parse) gives back the same file byte for byte.
//
//   rows 2400                 # rows of every track (required, before the first track)
//   mark drop 40:             # a named position (row, bar or seconds); kept only in the text
//   track 0 part nokey -1     # a track by number and name (either may stand alone: "track 0",
//                             #   "track part"); nokey is the value that marks a row without key
//     0     1                 # key: ROW VALUE, held until the next key (a step)
//     b16   2 ramp            # ROW may be bN or bN+M: beat N (12 rows a beat) plus M rows;
//     b24+6 5                 #   "ramp" glides from this key to the next one
//     flags 10 20 3           # raw interpolation bytes for rows 10..20 (rarely needed)
//
// Header lines keep the bytes the show does not interpret: "prefix" (41 bytes in hex),
// "reserved" (a number), "skip" and "trailing" (hex, repeatable, appended) and
// "unused-nokey" (the no-key slots after the last track). '#' starts a comment.
namespace SyncText {

// A named position in the text.
struct Mark {
    std::string name;
    long long row = 0;
    int line = 0;  // 0-based line of the text
};

// Where things stand in a parsed text, so a tool can change one key by changing one line and
// leave every other byte (comments, layout) alone. Lines are counted from 0.
struct Layout {
    struct KeyLine {
        std::uint32_t row;
        int line;
    };
    int rowsLine = -1;
    std::vector<int> trackLine;                  // per track; -1 when the text leaves it out
    std::vector<std::vector<KeyLine>> keyLines;  // per track, in row order
    std::vector<Mark> marks;                     // in text order
};

// Text for a file; keys, ramps and every uninterpreted byte are written out.
std::string format(const SyncFile& file);
// Parses text; source names the text in messages. Throws a text "source:line: reason" for
// bad input. layout, when given, receives the marks and the lines of tracks and keys.
SyncFile parse(const std::string& text, const std::string& source, Layout* layout = nullptr);

}  // namespace SyncText
