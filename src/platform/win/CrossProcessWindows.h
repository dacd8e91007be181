#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// Windows findable and messageable from other processes of the same user.
//
// Every published window listens on a Unix-domain socket "<pid>-<n>.sock" in a per-user
// directory (mode 0700; $XDG_RUNTIME_DIR/velmora-windows, else /tmp/velmora-windows-<uid>)
// and announces its class and title in "<pid>-<n>.window" beside it. A message from another
// process is one fixed-size packet on a fresh connection; the owner computes the result in
// its own message pump (serviceRequests) and answers with one packet. Connections from other
// users, and malformed or oversized packets, are dropped; so are connections that stay silent
// past `silentTimeout`, and when too many wait, the one silent longest makes room, so a few
// idle peers cannot lock others out. A window names the messages it takes from other
// processes; the rest are answered 0 without reaching it. Entries whose socket no longer
// accepts connections (their process died) are removed by the next lookup that meets them.
// A window that let a message time out is not waited on again until it has answered it:
// sends to it fail at once meanwhile, so a stopped peer costs its callers one timeout only.
// Left out: messages whose parameters point at memory (only the two integers travel), posting
// to another process, and peers of other users.
class CrossProcessWindows {
public:
    using Handler = std::function<std::intptr_t(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)>;
    // True for a message the window takes from other processes; an empty filter takes all.
    using MessageFilter = std::function<bool(unsigned message)>;

    struct Address {
        std::string socketPath;
        pid_t pid = 0;
        std::string className;
        std::string title;
    };

    // The per-user directory for this process's user and environment.
    static std::string defaultDirectory();

    // directory is created (0700) when missing; one that is not a private directory of this
    // user disables the layer (publish fails, find finds nothing) with one line on stderr.
    explicit CrossProcessWindows(std::string directory = defaultDirectory());
    ~CrossProcessWindows();
    CrossProcessWindows(const CrossProcessWindows&) = delete;
    CrossProcessWindows& operator=(const CrossProcessWindows&) = delete;

    bool enabled() const { return enabled_; }
    const std::string& directory() const { return directory_; }

    // Makes a window of this process findable under key (any unique pointer, e.g. the handle).
    bool publish(const void* key, const std::string& className, const std::string& title, Handler handler,
                 MessageFilter accepts = {});
    // Removes its socket and entry; unknown keys are ignored.
    void withdraw(const void* key);

    // Serves the requests that are waiting, calling the handlers; never blocks. Returns the
    // number of messages answered.
    int serviceRequests();

    // The descriptors that become readable when a request may be waiting: poll them to serve
    // requests as soon as they come.
    std::vector<int> descriptors() const;

    // A live window of another process with that class and title (null matches any).
    std::optional<Address> find(const char* className, const char* title);
    // Sends a message and waits for the owner's result, serving requests sent to this process
    // meanwhile (so two processes messaging each other do not wait on each other). Returns
    // nullopt when the window cannot be reached, does not answer within the timeout (`wait`
    // when given, else `timeout`), or has not yet answered a message that timed out before.
    std::optional<std::intptr_t> send(const Address& window, unsigned message, std::uintptr_t wParam,
                                      std::intptr_t lParam, std::optional<std::chrono::milliseconds> wait = {});

    std::chrono::milliseconds timeout{250};
    // How long an accepted connection may stay without a request. A real request follows its
    // connection at once.
    std::chrono::milliseconds silentTimeout{100};

private:
    struct Endpoint;
    bool prepareDirectory();
    void dropEndpoint(Endpoint& endpoint);
    // False while the window at socketPath still owes the answer to a message that timed out.
    bool answeredSinceTimeout(const std::string& socketPath);

    std::string directory_;
    bool enabled_ = false;
    unsigned serial_ = 0;
    std::vector<std::unique_ptr<Endpoint>> endpoints_;
    // Per window that let a message time out: the connection still waiting for its answer.
    std::vector<std::pair<std::string, int>> unanswered_;
};
