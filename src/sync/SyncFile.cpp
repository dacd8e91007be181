/*
 * Reads, checks, writes and replaces the little-endian sync file as an exact byte image. read
 * opens the file and loads all of it, then hands the bytes to parse. parse checks every count
 * against the buffer size before building a new SyncFile, and moves it into *this only when the
 * whole file is valid. serialize rebuilds the same layout, and write stores it through
 * replaceFile, which writes to a temporary file and renames it over the target.
 */
#include "sync/SyncFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "core/RegularFile.h"

namespace {

// Least significant byte first: bytes 01 02 00 00 read as 0x201 = 513.
std::uint32_t readU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The unsigned value is reinterpreted as signed, so 0xFFFFFFFF reads as −1.
std::int32_t readI32(const std::uint8_t* p) { return static_cast<std::int32_t>(readU32(p)); }

void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 24));
}

// Always returns false, so callers can write return fail(...).
bool fail(std::string* error, const std::string& text) {
    if (error != nullptr) {
        *error = text;
    }
    return false;
}

}  // namespace

bool SyncFile::parse(const std::uint8_t* data, std::size_t size, std::string* error) {
    // The header must be present before any field is read.
    if (size < headerEnd) {
        return fail(error, "shorter than a sync header (" + std::to_string(size) + " of " +
                               std::to_string(headerEnd) + " bytes)");
    }
    const std::uint8_t* header = data + prefixSize;
    // Words 0, 1 and 3 of the header block follow the 41-byte prefix; word 2 (reserved) is read
    // only after all the checks pass.
    const std::int32_t skipWords = readI32(header);
    const std::uint32_t trackCount = readU32(header + 4);
    const std::uint32_t rows = readU32(header + 12);
    // A negative value would wrap into a huge byte count once converted to unsigned.
    if (skipWords < 0) {
        return fail(error, "negative skip count " + std::to_string(skipWords));
    }
    if (trackCount > maxTracks) {
        return fail(error, "too many tracks: " + std::to_string(trackCount) + " (at most " +
                               std::to_string(maxTracks) + ")");
    }
    if (rows > maxRows) {
        return fail(error, "too many rows: " + std::to_string(rows) + " (at most " + std::to_string(maxRows) +
                               ", a day of music)");
    }
    // At most 4 × 2^31 + 21 × 2^32 × 5 + 297: no overflow in 64 bits.
    const std::uint64_t skipBytes = static_cast<std::uint64_t>(skipWords) * 4;
    const std::uint64_t trackBytes = static_cast<std::uint64_t>(trackCount) * rows * 5;
    const std::uint64_t needed = headerEnd + skipBytes + trackBytes;
    // Example: 2 tracks of 100 rows with skipWords 0 need 297 + 0 + 2×100×5 = 1297 bytes. A
    // smaller file is refused before any allocation.
    if (needed > size) {
        return fail(error, "shorter than its header says (" + std::to_string(trackCount) + " tracks of " +
                               std::to_string(rows) + " rows need " + std::to_string(needed) +
                               " bytes, the file has " + std::to_string(size) + ")");
    }

    // Built in a local first; *this changes only at the final move.
    SyncFile out;
    std::memcpy(out.prefix.data(), data, prefixSize);
    out.reserved = readI32(header + 8);
    out.rowCount = rows;
    for (std::size_t i = 0; i < noKeySlots; ++i) {
        // The no-key values are header words 4 to 63, starting at byte 16 of the header block.
        out.noKey[i] = readI32(header + 16 + 4 * i);
    }
    const std::uint8_t* p = data + headerEnd;
    out.skipped.assign(p, p + skipBytes);
    p += skipBytes;
    out.tracks.resize(trackCount);
    for (Track& track : out.tracks) {
        track.keys.resize(rows);
        // Each track stores all its int32 keys first, then its flag bytes.
        for (std::uint32_t r = 0; r < rows; ++r, p += 4) {
            track.keys[r] = readI32(p);
        }
        track.flags.assign(p, p + rows);
        p += rows;
    }
    // Whatever lies past the last track is kept as is, so serialize can write it back.
    out.trailing.assign(p, data + size);
    *this = std::move(out);
    return true;
}

bool SyncFile::read(const std::string& path, std::string* error) {
    std::string openError;
    std::uint64_t fileSize = 0;
    const int fd = openRegularFile(path, &fileSize, &openError);
    if (fd < 0) {
        struct stat info {};
        // Reports "not found" only when lstat says the path does not exist; any other open failure
        // keeps openError.
        if (::lstat(path.c_str(), &info) != 0 && errno == ENOENT) return fail(error, path + ": not found");
        return fail(error, openError);
    }
    std::FILE* f = fdopen(fd, "rb");
    if (f == nullptr) {
        close(fd);
        return fail(error, "cannot read " + path);
    }
    // The buffer is the file's real size, so no count inside it can make us allocate more.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(fileSize));
    // fread is skipped for an empty file, which parse then refuses as too short.
    const std::size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    if (got != bytes.size()) {
        return fail(error, path + ": cannot read");
    }
    std::string why;
    if (!parse(bytes.data(), bytes.size(), &why)) {
        return fail(error, path + ": " + why);
    }
    return true;
}

std::vector<std::uint8_t> SyncFile::serialize() const {
    std::vector<std::uint8_t> out;
    out.reserve(headerEnd + skipped.size() + tracks.size() * rowCount * 5 + trailing.size());
    out.insert(out.end(), prefix.begin(), prefix.end());
    // The word count is written back as bytes divided by 4; parse always produces a multiple of 4.
    putU32(out, static_cast<std::uint32_t>(skipped.size() / 4));
    putU32(out, static_cast<std::uint32_t>(tracks.size()));
    putU32(out, static_cast<std::uint32_t>(reserved));
    putU32(out, rowCount);
    for (std::int32_t v : noKey) {
        putU32(out, static_cast<std::uint32_t>(v));
    }
    out.insert(out.end(), skipped.begin(), skipped.end());
    for (const Track& track : tracks) {
        for (std::uint32_t r = 0; r < rowCount; ++r) {
            // A track shorter than rowCount is padded with 0 keys and 0 flags, so every track has
            // exactly rowCount entries.
            putU32(out, static_cast<std::uint32_t>(r < track.keys.size() ? track.keys[r] : 0));
        }
        for (std::uint32_t r = 0; r < rowCount; ++r) {
            out.push_back(r < track.flags.size() ? track.flags[r] : 0);
        }
    }
    out.insert(out.end(), trailing.begin(), trailing.end());
    return out;
}

void SyncFile::write(const std::string& path) const {
    const std::vector<std::uint8_t> bytes = serialize();
    // Replaced in one step, so a show reloading at that moment reads either the old file or the
    // new one, never half of one.
    replaceFile(path, bytes.data(), bytes.size());
}

void replaceFile(const std::string& path, const void* data, std::size_t size) {
    // The temporary file sits beside path, so the rename stays within one folder.
    const std::string temp = path + ".part";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr) {
        throw std::string("cannot write " + temp + ": " + std::strerror(errno));
    }
    const bool ok = std::fwrite(data, 1, size, f) == size;
    // fclose is checked because buffered write errors can show up only when the file is closed; on
    // failure the temporary file is removed.
    if (std::fclose(f) != 0 || !ok) {
        std::remove(temp.c_str());
        throw std::string("cannot write " + temp);
    }
    // On POSIX, rename replaces an existing target in one step.
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        std::remove(temp.c_str());
        throw std::string("cannot replace " + path + ": " + why);
    }
}
