#include "sync/SyncTracks.h"

#include "sync/SyncFile.h"

#include <cmath>
#include <cstring>

SyncTracks::SyncTracks() { lastTriggerRow_.fill(-1); }

bool SyncTracks::load(const char* name, std::string* error) { return loadPath(std::string(directory) + name, error); }

bool SyncTracks::loadPath(const std::string& path, std::string* error) {
    SyncFile file;
    if (!file.read(path, error)) {
        return false;
    }
    assign(file);
    return true;
}

void SyncTracks::assign(const SyncFile& file) {
    // The header block as stored: skipWords, trackCount, reserved, rowCount, 60 no-key values.
    header_[0] = static_cast<std::int32_t>(file.skipped.size() / 4);
    header_[1] = static_cast<std::int32_t>(file.tracks.size());
    header_[2] = file.reserved;
    header_[3] = static_cast<std::int32_t>(file.rowCount);
    std::memcpy(&header_[4], file.noKey.data(), sizeof file.noKey);

    const std::size_t tracks = file.tracks.size();
    rowCount_ = file.rowCount;
    // Resizing keeps the rows that existed: rows baking does not write (before a track's first
    // key, and the last row) keep their earlier values across reloads.
    interpolate_.resize(tracks);
    values_.resize(tracks);
    keyValues_.resize(tracks);
    keyRow_.resize(tracks);
    for (std::size_t t = 0; t < tracks; ++t) {
        interpolate_[t].resize(rowCount_);
        values_[t].resize(rowCount_);
        keyRow_[t].resize(rowCount_);
        keyValues_[t] = file.tracks[t].keys;
        const std::vector<std::uint8_t>& flags = file.tracks[t].flags;
        std::vector<bool>& bits = interpolate_[t];
        for (std::uint32_t r = 0; r < rowCount_; ++r) {
            bits[r] = flags[r] != 0;
        }
    }
}

bool SyncTracks::bake() {
    // held runs on from one track into the next: rows before a track's first key take the
    // previous track's last key in keyValues (which only active() reads).
    std::int32_t held = 0;
    std::vector<std::uint32_t> keyRows;
    for (std::size_t t = 0; t < values_.size(); ++t) {
        lastTriggerRow_[t] = -1;
        const std::int32_t noKey = header_[4 + t];
        std::vector<std::int32_t>& keys = keyValues_[t];
        std::vector<bool>& isKey = keyRow_[t];
        std::vector<float>& values = values_[t];
        const std::vector<bool>& interp = interpolate_[t];

        keyRows.clear();
        for (std::uint32_t r = 0; r < rowCount_; ++r) {
            if (keys[r] == noKey) {
                keys[r] = held;
                isKey[r] = false;
            } else {
                isKey[r] = true;
                held = keys[r];
                keyRows.push_back(r);
            }
        }
        if (rowCount_ == 0) {
            continue;
        }
        const bool hasKeys = !keyRows.empty();
        keyRows.push_back(rowCount_ - 1);

        for (std::size_t i = 0; i + 1 < keyRows.size(); ++i) {
            const std::uint32_t a = keyRows[i];
            const std::uint32_t b = keyRows[i + 1];
            if (a >= b) {
                continue;
            }
            const float span = static_cast<float>(b - a);
            // The difference of two int32 keys may not fit an int32.
            const float delta =
                static_cast<float>(static_cast<std::int64_t>(keys[b]) - static_cast<std::int64_t>(keys[a]));
            const float start = static_cast<float>(keys[a]);
            for (std::uint32_t r = a; r < b; ++r) {
                if (interp[r]) {
                    const float n = static_cast<float>(r - a);
                    values[r] = n / span * delta + start;
                } else {
                    values[r] = static_cast<float>(keys[r]);
                }
            }
        }
        // The last row is baked too: it holds the track's last key, and every row past the end
        // of the file reads it, so the last part stays on screen after the choreography ends.
        // A track without keys stays as rows before a first key do.
        if (hasKeys) {
            values[rowCount_ - 1] = static_cast<float>(keys[rowCount_ - 1]);
        }
    }
    return true;
}

bool SyncTracks::reload(std::string* error) { return load(fileName, error) && bake(); }

void SyncTracks::setRow(float row) {
    currentRow_ = row;
    // Truncation toward zero; values an int32 cannot hold (and NaN) are pinned so the
    // conversion stays defined. The queries clamp the index into the table.
    if (row >= 2147483648.0f) {
        rowIndex_ = 2147483647;
    } else if (row >= -2147483648.0f) {
        rowIndex_ = static_cast<std::int32_t>(row);
    } else {
        rowIndex_ = row < 0.0f ? -2147483647 - 1 : 0;  // below the range, or NaN
    }
    rowFraction_ = row - static_cast<float>(rowIndex_);
}

std::uint32_t SyncTracks::clampedRow() const {
    if (rowIndex_ <= 0) {
        return 0;
    }
    const auto r = static_cast<std::uint32_t>(rowIndex_);
    return r < rowCount_ ? r : rowCount_ - 1;
}

bool SyncTracks::hasCell(int track) const {
    return track >= 0 && track < trackCount() && rowCount_ > 0;
}

float SyncTracks::value(int track) const {
    if (!hasCell(track)) {
        return 0.0f;
    }
    const std::uint32_t r = clampedRow();
    const std::vector<float>& values = values_[track];
    const float v = values[r];
    // Rows outside the table (and NaN) read the row they were clamped to as it stands; the
    // last row has no next row to move towards.
    const bool clamped = rowIndex_ < 0 || static_cast<std::uint32_t>(rowIndex_) != r;
    if (!interpolate_[track][r] || clamped || !(rowFraction_ > 0.0f) || r + 1 >= rowCount_) {
        return v;
    }
    const float next = values[r + 1];
    return v + (next - v) * rowFraction_;
}

bool SyncTracks::triggered(int track) {
    if (!hasCell(track)) {
        return false;
    }
    const std::uint32_t r = clampedRow();
    if (keyRow_[track][r] && lastTriggerRow_[track] < static_cast<std::int32_t>(r)) {
        lastTriggerRow_[track] = static_cast<std::int32_t>(r);
        return true;
    }
    return false;
}

bool SyncTracks::active(int track) const {
    if (!hasCell(track)) {
        return false;
    }
    return keyValues_[track][clampedRow()] != 0;
}
