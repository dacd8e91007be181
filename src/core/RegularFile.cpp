/*
 * Opens a path read-only without blocking and rejects anything fstat does not report as a regular
 * file. It then clears O_NONBLOCK so that later reads block normally.
 */
#include "core/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

int openRegularFile(const std::string& path, std::uint64_t* size, std::string* why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (why != nullptr) *why = "cannot open " + path + ": " + std::strerror(errno);
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        if (why != nullptr) *why = path + " is not a regular file";
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // If F_GETFL fails, the descriptor is returned still non-blocking.
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (size != nullptr) *size = static_cast<std::uint64_t>(info.st_size);
    return fd;
}
