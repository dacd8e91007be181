/*
 * SyncFileBuilder holds one SyncFile. Its constructor gives each track `rows` keys set to the
 * no-key value and `rows` zero flags. noKey, key and ramp each edit one track and return the
 * builder so calls chain, and bytes serializes the file. writeBytes stores such bytes in a file.
 */
#pragma once

#include "support/TempFolder.h"
#include "sync/SyncFile.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// Builds sync files for tests: every row starts without key; keys and interpolation flags
// are set per row.
class SyncFileBuilder {
public:
    SyncFileBuilder(std::uint32_t tracks, std::uint32_t rows, std::int32_t noKey = -1) {
        file_.rowCount = rows;
        // Every noKey slot gets the value, including slots past the last track.
        file_.noKey.fill(noKey);
        file_.tracks.resize(tracks);
        for (SyncFile::Track& t : file_.tracks) {
            t.keys.assign(rows, noKey);
            t.flags.assign(rows, 0);
        }
    }
    SyncFileBuilder& noKey(std::uint32_t track, std::int32_t value) {
        // Rows still holding the old no-key value take the new one, so they stay without a key.
        // Track and row indexes must be below the track and row counts here, in key and in ramp.
        for (std::int32_t& k : file_.tracks[track].keys) {
            if (k == file_.noKey[track]) {
                k = value;
            }
        }
        file_.noKey[track] = value;
        return *this;
    }
    SyncFileBuilder& key(std::uint32_t track, std::uint32_t row, std::int32_t value) {
        file_.tracks[track].keys[row] = value;
        return *this;
    }
    // Interpolation flag on rows first..last (inclusive).
    SyncFileBuilder& ramp(std::uint32_t track, std::uint32_t first, std::uint32_t last, std::uint8_t flag = 1) {
        for (std::uint32_t r = first; r <= last; ++r) {
            file_.tracks[track].flags[r] = flag;
        }
        return *this;
    }
    const SyncFile& file() const { return file_; }
    SyncFile& file() { return file_; }
    std::vector<std::uint8_t> bytes() const { return file_.serialize(); }

private:
    SyncFile file_;
};

using velmora_test::TempFolder;

inline void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        throw std::string("cannot write " + path);
    }
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}
