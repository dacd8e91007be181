#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vocab/ShowTiming.h"
#include "vocab/Tracks.h"

// The sync file as stored, every byte kept, so tools can turn it into text and back without
// loss. Layout (little-endian): 41 bytes the show skips, a 256-byte header block of 64 int32
// words (0: skipWords, 1: trackCount, 2: reserved, 3: rowCount, 4..63: the no-key value of
// each track), 4 × skipWords skipped bytes, then per track rowCount int32 keys followed by
// rowCount interpolation flag bytes. Whatever follows the last track is kept as trailing bytes.
struct SyncFile {
    static constexpr std::size_t prefixSize = 41;
    static constexpr std::size_t headerWords = 64;
    static constexpr std::size_t headerEnd = prefixSize + headerWords * 4;  // 297
    static constexpr std::size_t noKeySlots = 60;
    // The show keeps one trigger row per track of its tracks; larger files are refused.
    static constexpr std::uint32_t maxTracks = static_cast<std::uint32_t>(trackCount);
    // Rows beyond a day of music serve no show, and a few bytes of text asking for more would
    // make the tools build files of hundreds of megabytes: both readers refuse them.
    static constexpr std::uint32_t maxRows = static_cast<std::uint32_t>(timing::secondsToRow(24 * 3600.0));

    struct Track {
        std::vector<std::int32_t> keys;    // rowCount entries; noKey marks a row without key
        std::vector<std::uint8_t> flags;   // rowCount entries; non-zero: interpolate
    };

    std::array<std::uint8_t, prefixSize> prefix{};
    std::int32_t reserved = 0;
    std::uint32_t rowCount = 0;
    // noKey[t] for t < tracks.size() belongs to track t; the rest is carried but unused.
    std::array<std::int32_t, noKeySlots> noKey{};
    std::vector<std::uint8_t> skipped;     // 4 × skipWords bytes
    std::vector<Track> tracks;
    std::vector<std::uint8_t> trailing;

    // Parses a whole file image. On failure returns false, leaves *this untouched and, when
    // error is given, says why. Counts are checked against size before anything is allocated.
    bool parse(const std::uint8_t* data, std::size_t size, std::string* error = nullptr);
    // Reads and parses the file at path; false when it cannot be opened, read or parsed, with
    // the reason as "PATH: what is wrong" ("not found", "shorter than its header says (...)",
    // "too many tracks: ...").
    bool read(const std::string& path, std::string* error = nullptr);
    // The exact file image; for a file produced by parse, identical to the parsed bytes.
    std::vector<std::uint8_t> serialize() const;
    // Writes serialize() to path; throws a text when writing fails.
    void write(const std::string& path) const;
};

// Writes size bytes to path under a temporary name beside it (path + ".part") and renames that
// over path, so a reader sees the old content or the new, never half. Throws a text naming the
// file when writing fails; path is then unchanged.
void replaceFile(const std::string& path, const void* data, std::size_t size);
