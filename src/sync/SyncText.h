#pragma once

#include "sync/SyncFile.h"

#include <string>

// The sync file as text, for writing choreography by hand and for readable diffs. A round trip
// (format, then parse) gives back the same file byte for byte.
//
//   rows 2400                 # rows of every track (required, before the first track)
//   track 0 nokey -1          # a track; nokey is the value that marks a row without key
//     0     1                 # key: ROW VALUE, held until the next key (a step)
//     b16   2 ramp            # ROW may be bN or bN+M: beat N (12 rows a beat) plus M rows;
//     b24+6 5                 #   "ramp" glides from this key to the next one
//     flags 10 20 3           # raw interpolation bytes for rows 10..20 (rarely needed)
//
// Header lines keep the bytes the show does not interpret: "prefix" (41 bytes in hex),
// "reserved" (a number), "skip" and "trailing" (hex, repeatable, appended) and
// "unused-nokey" (the no-key slots after the last track). '#' starts a comment.
namespace SyncText {

// Text for a file; keys, ramps and every uninterpreted byte are written out.
std::string format(const SyncFile& file);
// Parses text; source names the text in messages. Throws a text "source:line: reason" for
// bad input.
SyncFile parse(const std::string& text, const std::string& source);

}  // namespace SyncText
