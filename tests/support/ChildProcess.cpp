#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

extern char** environ;

namespace velmora_test {

namespace {

std::string nameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// The inherited environment without the names set or unset, then the entries set. getenv
// takes the first of duplicate entries, so an inherited one must not stay beside its new value.
std::vector<std::string> environmentFor(const ChildOptions& options) {
    std::vector<std::string> result;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = nameOf(entry);
        bool drop = false;
        for (const std::string& set : options.environment) drop = drop || nameOf(set) == name;
        for (const std::string& unset : options.unset) drop = drop || unset == name;
        if (!drop) result.push_back(entry);
    }
    result.insert(result.end(), options.environment.begin(), options.environment.end());
    return result;
}

std::vector<char*> pointers(std::vector<std::string>& words) {
    std::vector<char*> result;
    for (std::string& w : words) result.push_back(w.data());
    result.push_back(nullptr);
    return result;
}

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> argv, const ChildOptions& options) : ownGroup_(options.ownGroup) {
    if (argv.empty()) throw std::invalid_argument("ChildProcess needs a program");
    int in[2], out[2], err[2] = {-1, -1};
    // Close-on-exec everywhere: the child gets only the ends it is given as 0, 1 and 2, so a
    // second child never holds the first one's pipes open.
    const bool errorsApart = options.errors == ErrorStream::Apart && !options.discardOutput;
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || (errorsApart && ::pipe2(err, O_CLOEXEC) != 0))
        throw std::runtime_error("pipe failed");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    if (options.discardOutput) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    } else {
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    }
    if (errorsApart) posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    if (options.errors != ErrorStream::Inherited && !errorsApart)  // with the output, or discarded
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    if (!options.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (options.ownGroup) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
    }

    std::vector<std::string> env = environmentFor(options);
    std::vector<char*> envp = pointers(env);
    std::vector<char*> args = pointers(argv);
    started_ = ::posix_spawnp(&pid_, args[0], &actions, &attributes, args.data(), envp.data()) == 0;
    if (!started_) pid_ = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);

    ::close(in[0]);
    ::close(out[1]);
    if (err[1] >= 0) ::close(err[1]);
    input_ = in[1];
    output_ = out[0];
    errors_ = err[0];
    ::fcntl(output_, F_SETFL, O_NONBLOCK);
    if (errors_ >= 0) ::fcntl(errors_, F_SETFL, O_NONBLOCK);
}

ChildProcess::~ChildProcess() {
    kill();
    closeFd(input_);
    closeFd(output_);
    closeFd(errors_);
}

void ChildProcess::write(const std::string& text) {
    if (input_ < 0) return;
    // A child that stopped reading must not end the test by SIGPIPE.
    const sighandler_t previous = ::signal(SIGPIPE, SIG_IGN);
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(input_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::signal(SIGPIPE, previous);
}

void ChildProcess::closeInput() { closeFd(input_); }

// Appends what the pipe holds; false once the pipe is at its end (it is closed then).
bool ChildProcess::drain(int& fd, std::string& into) {
    char buffer[4096];
    while (fd >= 0) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            closeFd(fd);
        } else {
            return errno == EAGAIN || errno == EINTR;
        }
    }
    return false;
}

const std::string& ChildProcess::output() {
    drain(output_, out_);
    return out_;
}

const std::string& ChildProcess::errors() {
    drain(errors_, err_);
    return err_;
}

// Collects the exit status once the child has ended; true when it has.
bool ChildProcess::reap(bool block) {
    if (pid_ <= 0) return true;
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got == 0) return false;
    if (got == pid_) {
        signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + signal_;
    }
    pid_ = -1;
    return true;
}

int ChildProcess::wait(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        output();
        errors();
        if (reap(false)) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return -1;
        // Sleeps until it writes, or 10 ms at most, to notice the exit.
        pollfd open[2];
        nfds_t count = 0;
        for (const int fd : {output_, errors_})
            if (fd >= 0) open[count++] = {fd, POLLIN, 0};
        const int timeout = static_cast<int>(std::min<long long>(left.count(), 10));
        if (count > 0) {
            ::poll(open, count, timeout);
        } else {
            ::poll(nullptr, 0, timeout);
        }
    }
    output();  // what it wrote just before its end
    errors();
    return code_;
}

void ChildProcess::signal(int number) {
    if (pid_ > 0) ::kill(pid_, number);
}

void ChildProcess::kill() {
    if (pid_ <= 0) return;
    ::kill(ownGroup_ ? -pid_ : pid_, SIGKILL);
    reap(true);
}

}  // namespace velmora_test
