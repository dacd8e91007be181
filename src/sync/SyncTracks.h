#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "vocab/AssetNames.h"
#include "vocab/Tracks.h"

struct SyncFile;

// The show's parameter tracks: one value per track and tracker row, baked from the sync file's
// keys, and queried at the frame's fractional row. Queries are table lookups; rows outside the
// table read the nearest row (the row after the last reads as the last), tracks outside it
// read 0 / false.
class SyncTracks {
public:
    static constexpr int maxTracks = ::trackCount;
    static constexpr const char* fileName = assetnames::syncFile;
    static constexpr const char* directory = assetnames::syncFolder;

    SyncTracks();

    // Reads data/<name>. False when it cannot be opened or is not a complete sync file of at
    // most 21 tracks; then nothing changes, and error (when given) says what is wrong.
    bool load(const char* name, std::string* error = nullptr);
    // The same for a file at an explicit path (tools and tests).
    bool loadPath(const std::string& path, std::string* error = nullptr);
    // Takes over an already parsed file; the tables are sized to it as a load does.
    void assign(const SyncFile& file);
    bool bake();
    // load(fileName) and, when that worked, bake().
    bool reload(std::string* error = nullptr);
    // The file reload() reads: data/OYHYHRBWDELMQZCGV_KFW_CSLI.
    static std::string path() { return std::string(directory) + fileName; }

    void setRow(float row);
    float value(int track) const;
    bool triggered(int track);
    bool active(int track) const;
    float value(Track track) const { return value(trackIndex(track)); }
    bool triggered(Track track) { return triggered(trackIndex(track)); }
    bool active(Track track) const { return active(trackIndex(track)); }

    int trackCount() const { return static_cast<int>(values_.size()); }
    std::uint32_t rowCount() const { return rowCount_; }
    float currentRow() const { return currentRow_; }
    int rowIndex() const { return rowIndex_; }
    float rowFraction() const { return rowFraction_; }
    const std::array<std::int32_t, 64>& header() const { return header_; }

private:
    // rowIndex_ clamped into the table; only meaningful when rowCount_ > 0.
    std::uint32_t clampedRow() const;
    bool hasCell(int track) const;

    std::array<std::int32_t, 64> header_{};
    std::vector<std::vector<bool>> interpolate_;
    std::vector<std::vector<float>> values_;
    std::vector<std::vector<std::int32_t>> keyValues_;
    std::vector<std::vector<bool>> keyRow_;
    std::uint32_t rowCount_ = 0;
    float currentRow_ = 0.0f;
    float rowFraction_ = 0.0f;
    std::int32_t rowIndex_ = 0;
    std::array<std::int32_t, maxTracks> lastTriggerRow_;
};
