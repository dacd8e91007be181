#include "platform/win/CrossProcessWindows.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// One request or reply is one packet of exactly this layout (host byte order: both ends are
// processes of this machine).
constexpr std::uint32_t requestMagic = 0x31574D56;  // "VMW1"
constexpr std::uint32_t replyMagic = 0x31524D56;    // "VMR1"

struct Request {
    std::uint32_t magic;
    std::uint32_t message;
    std::uint64_t wParam;
    std::int64_t lParam;
};

struct Reply {
    std::uint32_t magic;
    std::uint32_t pad;
    std::int64_t result;
};

// Connections accepted but not yet carrying a request are kept a little while, a bounded few;
// the listen backlog holds a few more between two services.
constexpr std::size_t maxPending = 16;
constexpr int listenBacklog = 64;
// Windows remembered as owing an answer, at most.
constexpr std::size_t maxUnanswered = 16;
constexpr std::size_t maxEntryBytes = 4096;
constexpr const char* socketSuffix = ".sock";
constexpr const char* entrySuffix = ".window";

bool endsWith(const std::string& s, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

bool makeAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool peerIsSameUser(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials) {
        return false;
    }
    return credentials.uid == geteuid();
}

using Clock = std::chrono::steady_clock;

}  // namespace

struct CrossProcessWindows::Endpoint {
    const void* key = nullptr;
    std::string socketPath;
    std::string entryPath;
    int listener = -1;
    Handler handler;
    MessageFilter accepts;
    struct Pending {
        int fd;
        Clock::time_point since;
    };
    std::vector<Pending> pending;
};

std::string CrossProcessWindows::defaultDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        return std::string(runtime) + "/velmora-windows";
    }
    return "/tmp/velmora-windows-" + std::to_string(geteuid());
}

CrossProcessWindows::CrossProcessWindows(std::string directory) : directory_(std::move(directory)) {
    enabled_ = prepareDirectory();
}

CrossProcessWindows::~CrossProcessWindows() {
    for (auto& endpoint : endpoints_) {
        dropEndpoint(*endpoint);
    }
    for (const auto& [path, fd] : unanswered_) {
        close(fd);
    }
}

bool CrossProcessWindows::prepareDirectory() {
    if (mkdir(directory_.c_str(), 0700) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "velmora: windows cannot be shared with other processes: cannot create %s: %s\n",
                     directory_.c_str(), std::strerror(errno));
        return false;
    }
    // Someone else's directory, a link, or one others can enter would let them reach or
    // impersonate our windows.
    struct stat info {};
    if (lstat(directory_.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid() ||
        (info.st_mode & 077) != 0) {
        std::fprintf(stderr,
                     "velmora: windows cannot be shared with other processes: %s is not a directory "
                     "private to this user\n",
                     directory_.c_str());
        return false;
    }
    return true;
}

bool CrossProcessWindows::publish(const void* key, const std::string& className, const std::string& title,
                                  Handler handler, MessageFilter accepts) {
    if (!enabled_ || className.find('\0') != std::string::npos || title.find('\0') != std::string::npos) {
        return false;
    }
    withdraw(key);
    auto endpoint = std::make_unique<Endpoint>();
    endpoint->key = key;
    endpoint->handler = std::move(handler);
    endpoint->accepts = std::move(accepts);
    const std::string base = directory_ + "/" + std::to_string(getpid()) + "-" + std::to_string(++serial_);
    endpoint->socketPath = base + socketSuffix;
    endpoint->entryPath = base + entrySuffix;

    sockaddr_un address{};
    if (!makeAddress(endpoint->socketPath, address)) {
        return false;
    }
    endpoint->listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (endpoint->listener < 0) {
        return false;
    }
    // A file of this name can only be left by an earlier process with our pid: it is dead.
    unlink(endpoint->socketPath.c_str());
    if (bind(endpoint->listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(endpoint->listener, listenBacklog) != 0) {
        dropEndpoint(*endpoint);
        return false;
    }
    // The entry appears whole (written aside, then renamed) and only once the socket listens.
    const std::string temp = endpoint->entryPath + ".part";
    const std::string content = className + '\0' + title + '\0';
    bool written = false;
    if (std::FILE* f = std::fopen(temp.c_str(), "wb")) {
        written = std::fwrite(content.data(), 1, content.size(), f) == content.size();
        written = std::fclose(f) == 0 && written;
    }
    if (!written || rename(temp.c_str(), endpoint->entryPath.c_str()) != 0) {
        unlink(temp.c_str());
        dropEndpoint(*endpoint);
        return false;
    }
    endpoints_.push_back(std::move(endpoint));
    return true;
}

void CrossProcessWindows::dropEndpoint(Endpoint& endpoint) {
    for (const Endpoint::Pending& p : endpoint.pending) {
        close(p.fd);
    }
    endpoint.pending.clear();
    if (endpoint.listener >= 0) {
        close(endpoint.listener);
        endpoint.listener = -1;
        unlink(endpoint.entryPath.c_str());
        unlink(endpoint.socketPath.c_str());
    }
}

void CrossProcessWindows::withdraw(const void* key) {
    const auto it = std::find_if(endpoints_.begin(), endpoints_.end(), [key](const auto& e) { return e->key == key; });
    if (it != endpoints_.end()) {
        dropEndpoint(**it);
        endpoints_.erase(it);
    }
}

int CrossProcessWindows::serviceRequests() {
    int answered = 0;
    // Handlers may publish or withdraw windows: walk a snapshot of keys, look each up again.
    std::vector<const void*> keys;
    for (const auto& e : endpoints_) {
        keys.push_back(e->key);
    }
    for (const void* key : keys) {
        const auto find = [this, key]() -> Endpoint* {
            for (auto& e : endpoints_) {
                if (e->key == key) return e.get();
            }
            return nullptr;
        };
        Endpoint* endpoint = find();
        if (endpoint == nullptr) {
            continue;
        }
        for (;;) {
            const int fd = accept4(endpoint->listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                break;
            }
            if (!peerIsSameUser(fd)) {
                close(fd);
                continue;
            }
            if (endpoint->pending.size() >= maxPending) {
                // The connection silent longest makes room: idle peers cannot lock others out.
                close(endpoint->pending.front().fd);
                endpoint->pending.erase(endpoint->pending.begin());
            }
            endpoint->pending.push_back({fd, Clock::now()});
        }
        // Take the waiting connections out first: a handler may re-enter serviceRequests.
        std::vector<Endpoint::Pending> waiting;
        waiting.swap(endpoint->pending);
        std::vector<Endpoint::Pending> keep;
        for (const Endpoint::Pending& p : waiting) {
            unsigned char packet[sizeof(Request) + 1];
            const ssize_t size = recv(p.fd, packet, sizeof packet, MSG_DONTWAIT | MSG_TRUNC);
            if (size < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (Clock::now() - p.since < silentTimeout) {
                    keep.push_back(p);
                } else {
                    close(p.fd);
                }
                continue;
            }
            Request request{};
            if (size != static_cast<ssize_t>(sizeof request)) {
                close(p.fd);  // closed, failed, malformed or oversized
                continue;
            }
            std::memcpy(&request, packet, sizeof request);
            Endpoint* target = find();
            if (request.magic != requestMagic || target == nullptr) {
                close(p.fd);
                continue;
            }
            // Messages the window does not take from outside are answered 0 without reaching it.
            std::intptr_t result = 0;
            if (!target->accepts || target->accepts(request.message)) {
                Handler handler = target->handler;  // the handler may withdraw its own window
                result = handler(request.message, static_cast<std::uintptr_t>(request.wParam),
                                 static_cast<std::intptr_t>(request.lParam));
            }
            const Reply reply{replyMagic, 0, static_cast<std::int64_t>(result)};
            ::send(p.fd, &reply, sizeof reply, MSG_DONTWAIT | MSG_NOSIGNAL);
            close(p.fd);
            ++answered;
        }
        if (Endpoint* still = find()) {
            still->pending.insert(still->pending.end(), keep.begin(), keep.end());
        } else {
            for (const Endpoint::Pending& p : keep) {
                close(p.fd);
            }
        }
    }
    return answered;
}

std::vector<int> CrossProcessWindows::descriptors() const {
    std::vector<int> fds;
    for (const auto& e : endpoints_) {
        fds.push_back(e->listener);
        for (const Endpoint::Pending& p : e->pending) {
            fds.push_back(p.fd);
        }
    }
    return fds;
}

namespace {

// A connected socket to path whose listener is a process of this user, or -1.
int connectTo(const std::string& path, int* error) {
    sockaddr_un address{};
    *error = 0;
    if (!makeAddress(path, address)) {
        *error = ENAMETOOLONG;
        return -1;
    }
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        *error = errno;
        close(fd);
        return -1;
    }
    if (!peerIsSameUser(fd)) {
        *error = EPERM;
        close(fd);
        return -1;
    }
    return fd;
}

bool readEntry(const std::string& path, std::string& className, std::string& title) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    char buffer[maxEntryBytes];
    const ssize_t size = read(fd, buffer, sizeof buffer);
    close(fd);
    if (size <= 0 || static_cast<std::size_t>(size) >= sizeof buffer) {
        return false;
    }
    const std::string content(buffer, static_cast<std::size_t>(size));
    const std::size_t first = content.find('\0');
    if (first == std::string::npos || content.back() != '\0' || content.find('\0', first + 1) != content.size() - 1) {
        return false;
    }
    className = content.substr(0, first);
    title = content.substr(first + 1, content.size() - first - 2);
    return true;
}

}  // namespace

std::optional<CrossProcessWindows::Address> CrossProcessWindows::find(const char* className, const char* title) {
    if (!enabled_) {
        return std::nullopt;
    }
    DIR* dir = opendir(directory_.c_str());
    if (dir == nullptr) {
        return std::nullopt;
    }
    std::vector<std::string> entries;
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (endsWith(name, entrySuffix)) {
            entries.push_back(name);
        }
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end());

    const std::string ownPrefix = std::to_string(getpid()) + "-";
    for (const std::string& name : entries) {
        if (name.rfind(ownPrefix, 0) == 0) {
            continue;  // our own windows are found locally
        }
        Address address;
        const std::string stem = name.substr(0, name.size() - std::strlen(entrySuffix));
        const std::string entryPath = directory_ + "/" + name;
        address.socketPath = directory_ + "/" + stem + socketSuffix;
        address.pid = static_cast<pid_t>(std::atol(stem.c_str()));
        if (!readEntry(entryPath, address.className, address.title)) {
            continue;
        }
        if ((className != nullptr && address.className != className) || (title != nullptr && address.title != title)) {
            continue;
        }
        // A window that owes an answer is alive but silent: probing it would only fill its
        // backlog.
        if (!answeredSinceTimeout(address.socketPath)) {
            return address;
        }
        int error = 0;
        const int fd = connectTo(address.socketPath, &error);
        if (fd >= 0) {
            close(fd);  // alive; the owner sees an empty connection and drops it
            return address;
        }
        if (error == ECONNREFUSED || error == ENOENT) {
            // Nobody listens any more: the owner died without withdrawing.
            unlink(entryPath.c_str());
            unlink(address.socketPath.c_str());
        }
    }
    return std::nullopt;
}

bool CrossProcessWindows::answeredSinceTimeout(const std::string& socketPath) {
    const auto it = std::find_if(unanswered_.begin(), unanswered_.end(),
                                 [&socketPath](const auto& entry) { return entry.first == socketPath; });
    if (it == unanswered_.end()) {
        return true;
    }
    pollfd p{it->second, POLLIN, 0};
    if (poll(&p, 1, 0) == 0) {
        return false;  // still nothing: the owner is stopped or busy
    }
    // Answered late, or gone: either way it is not owed any more.
    close(it->second);
    unanswered_.erase(it);
    return true;
}

std::optional<std::intptr_t> CrossProcessWindows::send(const Address& window, unsigned message, std::uintptr_t wParam,
                                                       std::intptr_t lParam,
                                                       std::optional<std::chrono::milliseconds> wait) {
    if (!answeredSinceTimeout(window.socketPath)) {
        return std::nullopt;
    }
    int error = 0;
    const int fd = connectTo(window.socketPath, &error);
    if (fd < 0) {
        return std::nullopt;
    }
    const Request request{requestMagic, message, static_cast<std::uint64_t>(wParam), static_cast<std::int64_t>(lParam)};
    if (::send(fd, &request, sizeof request, MSG_DONTWAIT | MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof request)) {
        close(fd);
        return std::nullopt;
    }
    const Clock::time_point deadline = Clock::now() + wait.value_or(timeout);
    std::optional<std::intptr_t> result;
    bool answered = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left < 0) {
            break;
        }
        // Wait for the reply, or for a request to one of our windows, which we serve at once.
        std::vector<pollfd> fds{{fd, POLLIN, 0}};
        for (const int own : descriptors()) {
            fds.push_back({own, POLLIN, 0});
        }
        // Pending connections not yet readable are re-polled at most every 10 ms.
        const int ready = poll(fds.data(), fds.size(), static_cast<int>(std::min<long long>(left + 1, 10)));
        if (ready < 0 && errno != EINTR) {
            break;
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            answered = true;
            Reply reply{};
            unsigned char packet[sizeof(Reply) + 1];
            const ssize_t size = recv(fd, packet, sizeof packet, MSG_DONTWAIT | MSG_TRUNC);
            if (size == static_cast<ssize_t>(sizeof reply)) {
                std::memcpy(&reply, packet, sizeof reply);
                if (reply.magic == replyMagic) {
                    result = static_cast<std::intptr_t>(reply.result);
                }
                break;
            }
            if (size < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                answered = false;
                continue;
            }
            break;  // closed without an answer, or a malformed one
        }
        if (ready > 0) {
            serviceRequests();
        }
    }
    if (answered) {
        close(fd);
        return result;
    }
    // Timed out: the connection stays open for the late answer, and until it comes this
    // window is not waited on again.
    if (unanswered_.size() >= maxUnanswered) {
        close(unanswered_.front().second);
        unanswered_.erase(unanswered_.begin());
    }
    unanswered_.emplace_back(window.socketPath, fd);
    return std::nullopt;
}
