/*
 * Implements bounded reads for the memory and file byte sources: each refuses a range not wholly
 * inside the source instead of returning fewer bytes.
 */
#include "rar/ByteSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/RegularFile.h"

namespace rar {

bool MemorySource::readAt(std::uint64_t offset, void* dest, std::size_t count) const {
    // Checking offset first and then count against size_ - offset avoids overflowing offset +
    // count; e.g. size 10, offset 8, count 3 fails.
    if (offset > size_ || count > size_ - offset) return false;
    if (count > 0) std::memcpy(dest, data_ + offset, count);
    return true;
}

FileSource::FileSource(const std::string& path) {
    std::string why;
    fd_ = openRegularFile(path, &size_, &why);
    if (fd_ < 0) throw why;
}

FileSource::~FileSource() {
    if (fd_ >= 0) ::close(fd_);
}

bool FileSource::readAt(std::uint64_t offset, void* dest, std::size_t count) const {
    if (offset > size_ || count > size_ - offset) return false;
    auto* out = static_cast<unsigned char*>(dest);
    while (count > 0) {
        // pread may return fewer bytes than asked, so the loop continues; it retries on EINTR and
        // treats 0 (end of file) as failure.
        const ssize_t got = ::pread(fd_, out, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        offset += static_cast<std::uint64_t>(got);
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace rar
