#include "assets/PackFS.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/ArchiveSettings.h"
#include "core/MessageText.h"
#include "core/RegularFile.h"
#include "rar/NameMatch.h"
#include "rar/RarExtract.h"
#include "rar/ReadAhead.h"

namespace {

constexpr std::size_t kPathBufferSize = 256;

// Loose names come from data files too, so they must stay inside data/: no absolute paths,
// no ".." component, and the whole path must fit the path buffer.
bool looseNameIsSafe(const char* name) {
    const std::string_view n(name);
    if (n.empty() || n.front() == '/') return false;
    std::size_t start = 0;
    while (start <= n.size()) {
        std::size_t end = n.find('/', start);
        if (end == std::string_view::npos) end = n.size();
        if (n.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Finds `wanted` below the folder `dir` as the archive lookup would: ASCII case does not count
// and '/', '\' and '_' are the same character, so a folder's name followed by one of them
// leads into that folder. Entries are tried in byte order, so the same folder always gives the
// same file; "." and ".." are never entries here, so the search stays below `dir`. Each level
// uses up at least two characters of the name, which bounds the depth.
bool findLooseMatch(const std::string& dir, std::string_view wanted, std::string& found) {
    DIR* folder = opendir(dir.c_str());
    if (folder == nullptr) return false;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(folder)) {
        const std::string_view n(entry->d_name);
        if (n == "." || n == ".." || n.size() > wanted.size()) continue;
        if (rar::memberNameMatches(n, wanted.substr(0, n.size()))) names.emplace_back(n);
    }
    closedir(folder);
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        const std::string path = dir + "/" + n;
        if (n.size() == wanted.size()) {
            if (isRegularFile(path)) {
                found = path;
                return true;
            }
        } else if (rar::memberNameMatches("/", wanted.substr(n.size(), 1)) && isDirectory(path) &&
                   findLooseMatch(path, wanted.substr(n.size() + 1), found)) {
            return true;
        }
    }
    return false;
}

// Reads data/<name>. False when it cannot: `why` is then empty when there is no such file and
// says what is wrong otherwise.
bool readLooseFile(const char* name, MemFile* file, std::string& why) {
    why.clear();
    if (!looseNameIsSafe(name)) {
        why = "the name " + nameForMessage(name) + " leaves data/";
        return false;
    }
    char path[kPathBufferSize];
    const int written = std::snprintf(path, sizeof path, "data/%s", name);
    if (written < 0 || static_cast<std::size_t>(written) >= sizeof path) {
        why = "data/" + nameForMessage(name) + " is longer than a path may be";
        return false;
    }

    std::uint64_t fileSize = 0;
    int fd = openRegularFile(path, &fileSize, &why);
    if (fd < 0) {
        struct stat info {};
        if (::lstat(path, &info) == 0 || (errno != ENOENT && errno != ENOTDIR)) return false;
        why.clear();
        // A data/ folder made where names ignore case (Photo.PNG for photo.png): the loose file
        // is found by the archive's own name matching, still only below data/.
        std::string matched;
        if (!findLooseMatch("data", name, matched)) return false;
        fd = openRegularFile(matched.c_str(), &fileSize, &why);
        if (fd < 0) return false;
    }
    std::FILE* f = fileSize <= 0xFFFFFFFFull ? fdopen(fd, "rb") : nullptr;
    if (f == nullptr) {
        close(fd);
        why = std::string(path) + " cannot be read (larger than 4 GB?)";
        return false;
    }
    const auto size = static_cast<std::uint32_t>(fileSize);
    // One byte more than the content, so an empty file still gets a buffer of its own.
    auto* data = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(size) + 1));
    if (data == nullptr) {
        std::fclose(f);
        why = "out of memory for " + std::string(path);
        return false;
    }
    const std::size_t got = size == 0 ? 0 : std::fread(data, 1, size, f);
    std::fclose(f);
    if (got != size) {
        std::free(data);
        why = "cannot read " + std::string(path);
        return false;
    }
    file->data = data;
    file->size = size;
    return true;
}

std::string& failure() {
    thread_local std::string text;
    return text;
}

PackFS::StoredMemberHook& storedMemberHook() {
    static PackFS::StoredMemberHook hook;
    return hook;
}

}  // namespace

namespace PackFS {

void setStoredMemberHook(StoredMemberHook hook) { storedMemberHook() = std::move(hook); }

MemFile* open(const char* name) {
    if (name == nullptr) return nullptr;
    auto* file = static_cast<MemFile*>(std::malloc(sizeof(MemFile)));
    if (file == nullptr) return nullptr;
    file->size = 0;
    file->data = nullptr;
    file->pos = 0;

    // The rest of the archive is decrypted ahead on a second thread from the first open on: a
    // program opens its files one by one with other work in between. What the caller hooked
    // in (the show: its image pre-decoder) sees each stored member there too.
    const char* password = ArchiveSettings::password();
    rar::readAhead::start(ArchiveSettings::archiveName, password, storedMemberHook());
    failure().clear();
    std::string archiveWhy;
    std::string looseWhy;
    if (!rar::extractMember(ArchiveSettings::archiveName, name, password, &file->data, &file->size,
                            rar::NameForms::stored, &archiveWhy) &&
        !readLooseFile(name, file, looseWhy)) {
        std::free(file);
        if (!archiveWhy.empty()) {
            failure() = archiveWhy + "; " +
                        (looseWhy.empty() ? "no loose file data/" + nameForMessage(name) + " either" : looseWhy);
        } else {
            failure() = looseWhy;
        }
        return nullptr;
    }
    file->pos = 0;
    return file;
}

const std::string& lastFailure() { return failure(); }

std::string failureText(const std::string& whenAbsent) { return failure().empty() ? whenAbsent : failure(); }

std::uint32_t read(void* dest, std::uint32_t itemSize, std::uint32_t count, MemFile* file) {
    if (file == nullptr || dest == nullptr) return 0;
    auto* out = static_cast<unsigned char*>(dest);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Compared in 64 bits: pos + itemSize must not wrap around.
        if (static_cast<std::uint64_t>(file->pos) + itemSize > file->size) return i;
        std::memcpy(out + static_cast<std::size_t>(i) * itemSize, file->data + file->pos, itemSize);
        file->pos += itemSize;
    }
    return count;
}

char* readString(MemFile* file) {
    if (file == nullptr) return nullptr;
    const std::uint32_t remaining = file->size - file->pos;
    const unsigned char* start = file->data + file->pos;
    const void* nul = remaining == 0 ? nullptr : std::memchr(start, 0, remaining);
    const std::uint32_t length =
        nul != nullptr ? static_cast<std::uint32_t>(static_cast<const unsigned char*>(nul) - start) : remaining;
    auto* copy = static_cast<char*>(std::malloc(static_cast<std::size_t>(length) + 1));
    if (copy == nullptr) return nullptr;
    if (length > 0) std::memcpy(copy, start, length);
    copy[length] = '\0';
    // Past the terminator; text without one ends at the end of the file.
    file->pos += nul != nullptr ? length + 1 : length;
    return copy;
}

int close(MemFile* file) {
    if (file == nullptr) return 0;
    std::free(file->data);
    file->data = nullptr;
    file->size = 0;
    file->pos = 0;
    std::free(file);
    return 0;
}

}  // namespace PackFS
