#pragma once

// A program started from a test, as a user would start it: its own arguments, environment and
// working folder, with pipes on its standard input, output and error. It is killed when the
// object goes, so a failing test leaves no process behind.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace velmora_test {

// Where a child's standard error goes.
enum class ErrorStream {
    Apart,       // a pipe of its own, read with errors()
    WithOutput,  // into standard output, interleaved as written
    Inherited,   // the test's own standard error (shows in the test's log)
};

struct ChildOptions {
    std::vector<std::string> environment;  // "NAME=VALUE" entries, replacing inherited ones
    std::vector<std::string> unset;        // names left out of the inherited environment
    std::string folder;                    // the working folder; empty: the test's
    ErrorStream errors = ErrorStream::Apart;
    // Standard output (and standard error with it, or apart) to /dev/null, for a long run
    // nobody reads: unread, a pipe fills and stalls the child.
    bool discardOutput = false;
    // A process group of its own, so kill() also ends what it started (a shell's commands).
    bool ownGroup = false;
};

class ChildProcess {
public:
    // argv[0] is looked up in PATH when it holds no slash. started() says whether it ran.
    explicit ChildProcess(std::vector<std::string> argv, const ChildOptions& options = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return started_; }
    pid_t pid() const { return pid_; }

    // Writes to its standard input; closeInput() gives it the end of its input.
    void write(const std::string& text);
    void closeInput();

    // Everything it has written so far, without waiting for more.
    const std::string& output();
    const std::string& errors();

    // Waits at most `limit` for its exit, reading its output meanwhile (a child writing more
    // than a pipe holds never stalls). Its exit code, 128 + the signal that ended it, or -1
    // while it still runs.
    int wait(std::chrono::milliseconds limit = std::chrono::seconds(20));
    bool exited() { return wait(std::chrono::milliseconds(0)) != -1; }
    // The signal that ended it, or 0: tells "killed by SIGINT" from "exited with code 130".
    int endSignal() const { return signal_; }

    void signal(int number);
    // SIGKILL (to its group, with ownGroup), and waits for the end.
    void kill();

private:
    bool drain(int& fd, std::string& into);
    bool reap(bool block);

    bool started_ = false;
    bool ownGroup_ = false;
    pid_t pid_ = -1;
    int code_ = -1;
    int signal_ = 0;
    int input_ = -1;
    int output_ = -1;
    int errors_ = -1;
    std::string out_;
    std::string err_;
};

}  // namespace velmora_test
