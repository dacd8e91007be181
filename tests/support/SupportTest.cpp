// The pieces the suites run programs with: a wrong exit code, lost output or a wait that
// returns early would make other suites pass or fail for the wrong reason.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/ChildProcess.h"
#include "support/RunCommand.h"
#include "support/TempFolder.h"
#include "support/WaitUntil.h"

namespace {

using namespace std::chrono_literals;
using namespace velmora_test;
namespace fs = std::filesystem;

TEST(RunCommand, ExitStatusOutputAndErrorsAsTheShellHasThem) {
    struct Case {
        const char* command;
        ErrorStream errors;
        int status;
        const char* out;
        const char* err;
    };
    // kill -TERM $$ ends the shell by SIGTERM, giving 128 + 15 = 143. For the missing program only
    // the status 127 is compared, not the shell's message in out.
    const Case cases[] = {
        {"echo one; echo two >&2; exit 3", ErrorStream::Apart, 3, "one\n", "two\n"},
        {"echo one; echo two >&2", ErrorStream::WithOutput, 0, "one\ntwo\n", ""},
        {"kill -TERM $$", ErrorStream::Apart, 128 + SIGTERM, "", ""},
        {"cat", ErrorStream::Apart, 0, "", ""},  // its input is empty, not the test's
        {"/nonexistent/program", ErrorStream::WithOutput, 127, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        CommandOptions options;
        options.errors = c.errors;
        const CommandResult r = runCommand(c.command, options);
        EXPECT_EQ(r.status, c.status);
        if (c.out != nullptr) {
            EXPECT_EQ(r.out, c.out);
        }
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(RunCommand, KeepsOutputLargerThanAPipeHolds) {
    // 4 MB on both streams: a runner that reads only at the end would stall the command.
    CommandOptions options;
    options.errors = ErrorStream::Apart;
    options.limit = 60s;
    // That is 7,000,000 bytes in all, far more than a pipe holds, so the command finishes only
    // because wait reads both pipes while it runs.
    const CommandResult r = runCommand("head -c 4000000 /dev/zero; head -c 3000000 /dev/zero >&2", options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.size(), 4000000u);
    EXPECT_EQ(r.err.size(), 3000000u);
}

TEST(RunCommand, FolderAndEnvironment) {
    // The child inherits the test's environment, so it is changed here and restored right after
    // the run.
    TempFolder folder("support");
    ::setenv("VELMORA_SUPPORT_KEPT", "kept", 1);
    ::setenv("VELMORA_SUPPORT_GONE", "gone", 1);
    ::setenv("VELMORA_SUPPORT_SET", "old", 1);
    CommandOptions options;
    options.folder = folder.path().string();
    // The name ends at the first '=', so this entry sets VELMORA_SUPPORT_ADDED to a=b.
    options.environment = {"VELMORA_SUPPORT_SET=new", "VELMORA_SUPPORT_ADDED=a=b"};
    options.unset = {"VELMORA_SUPPORT_GONE"};
    const CommandResult r = runCommand("pwd; env | grep '^VELMORA_SUPPORT_' | sort", options);
    ::unsetenv("VELMORA_SUPPORT_KEPT");
    ::unsetenv("VELMORA_SUPPORT_GONE");
    ::unsetenv("VELMORA_SUPPORT_SET");
    // GONE is absent, SET has only its new value and KEPT is inherited. The folder is compared
    // with its symbolic links resolved.
    EXPECT_EQ(r.out, fs::canonical(folder.path()).string() +
                         "\nVELMORA_SUPPORT_ADDED=a=b\nVELMORA_SUPPORT_KEPT=kept\nVELMORA_SUPPORT_SET=new\n");
}

TEST(RunCommand, OneRunningOverItsLimitIsEndedWithWhatItStarted) {
    TempFolder folder("support");
    const std::string mark = folder.file("mark");
    CommandOptions options;
    options.limit = 300ms;
    // The shell waits on a child of its own, which would write the mark if it outlived the kill.
    const auto start = std::chrono::steady_clock::now();
    const CommandResult r = runCommand("echo begun; (sleep 2; touch " + shellQuoted(mark) + ") & wait", options);
    // Ending well before the subshell's 2 s shows the run stopped at the 300 ms limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1800ms) << "waited for the child holding its output";
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.out, "begun\n") << "what it printed before the limit is kept";
    // This is half a second past the moment the subshell would touch the mark, so a surviving
    // subshell would have made it.
    std::this_thread::sleep_until(start + 2500ms);
    EXPECT_FALSE(fs::exists(mark)) << "the shell's child outlived it";
}

TEST(RunCommand, ShellQuotedSurvivesTheShell) {
    for (const std::string text : {"plain", "two words", "it's", "$HOME `x` \\ \"q\" *", ""}) {
        // printf %s prints its argument unchanged with no newline, so out must equal text exactly,
        // the empty string included.
        EXPECT_EQ(runCommand("printf %s " + shellQuoted(text)).out, text);
    }
}

TEST(ChildProcess, TalksThroughItsPipesAndReportsHowItEnded) {
    ChildProcess cat({"cat"});
    ASSERT_TRUE(cat.started());
    EXPECT_GT(cat.pid(), 0);
    cat.write("hello\n");
    // cat echoes asynchronously, so its output is polled until it arrives.
    ASSERT_TRUE(waitUntil([&] { return cat.output() == "hello\n"; }, 10s));
    // Its input is still open, so cat runs on and wait gives -1 after 50 ms.
    EXPECT_EQ(cat.wait(50ms), -1) << "still reading its input";
    EXPECT_FALSE(cat.exited());
    cat.closeInput();
    EXPECT_EQ(cat.wait(10s), 0);
    EXPECT_TRUE(cat.exited());
    // Once the child is reaped its pid is -1, so reap returns at once and wait returns the stored
    // code.
    EXPECT_EQ(cat.wait(0ms), 0) << "the code stays once known";

    EXPECT_EQ(cat.endSignal(), 0);

    ChildProcess sleeper({"sleep", "30"});
    sleeper.signal(SIGTERM);
    EXPECT_EQ(sleeper.wait(10s), 128 + SIGTERM);
    EXPECT_EQ(sleeper.endSignal(), SIGTERM);
    ChildProcess sameCode({"sh", "-c", "exit 143"});
    // exit 143 gives the same number as SIGTERM; only endSignal tells them apart.
    EXPECT_EQ(sameCode.wait(10s), 128 + SIGTERM);
    EXPECT_EQ(sameCode.endSignal(), 0) << "exited by itself";

    ChildProcess missing({"/nonexistent/program"});
    EXPECT_FALSE(missing.started());
    // With no child, reap finds no pid and wait at once returns the initial code, -1.
    EXPECT_EQ(missing.wait(0ms), -1);
    // The read end of the input pipe was closed after the failed spawn, so this write fails with
    // EPIPE while SIGPIPE is ignored.
    missing.write("nobody reads this");  // neither throws nor ends the test by SIGPIPE
}

TEST(ChildProcess, ErrorsApartOrWithTheOutput) {
    const std::vector<std::string> both = {"sh", "-c", "echo out; echo err >&2"};
    ChildProcess apart(both);
    EXPECT_EQ(apart.wait(10s), 0);
    EXPECT_EQ(apart.output(), "out\n");
    EXPECT_EQ(apart.errors(), "err\n");
    ChildOptions options;
    options.errors = ErrorStream::WithOutput;
    ChildProcess together(both, options);
    EXPECT_EQ(together.wait(10s), 0);
    EXPECT_EQ(together.output(), "out\nerr\n");
    EXPECT_EQ(together.errors(), "");
    // With output discarded, standard error follows standard output into /dev/null and the output
    // pipe just reaches its end, so both strings stay empty.
    options.discardOutput = true;
    ChildProcess discarded(both, options);
    EXPECT_EQ(discarded.wait(10s), 0);
    EXPECT_EQ(discarded.output(), "");
    EXPECT_EQ(discarded.errors(), "");
}

TEST(ChildProcess, GoingOutOfScopeKillsIt) {
    pid_t pid = -1;
    {
        ChildProcess sleeper({"sleep", "30"});
        pid = sleeper.pid();
        // Signal 0 only checks that the process exists, and a zombie still counts, so the later
        // check also shows the child was reaped.
        ASSERT_EQ(::kill(pid, 0), 0);
    }
    EXPECT_NE(::kill(pid, 0), 0) << "still running, or left a zombie";
}

TEST(TempFolder, MadeFreshAndRemovedWithWhatItHolds) {
    fs::path kept;
    {
        TempFolder a("support"), b("support");
        EXPECT_NE(a.path(), b.path());
        EXPECT_TRUE(fs::is_directory(a.path()));
        EXPECT_TRUE(fs::is_empty(a.path()));
        // rfind from position 0 returning 0 means the name starts with the prefix.
        EXPECT_EQ(a.path().filename().string().rfind("velmora-support-", 0), 0u) << a.path();
        fs::create_directories(a.path() / "sub" / "deeper");
        std::ofstream(a.file("sub/deeper/file")) << "x";
        EXPECT_EQ(a.file("x"), (a.path() / "x").string());
        kept = a.path();
    }
    EXPECT_FALSE(fs::exists(kept));
}

TEST(TempFolder, WorkingFolderReturnsToTheOneBefore) {
    const fs::path before = fs::current_path();
    TempFolder folder("support");
    {
        WorkingFolder inside(folder.path());
        EXPECT_EQ(fs::current_path(), fs::canonical(folder.path()));
        std::ofstream("here") << "x";
    }
    EXPECT_EQ(fs::current_path(), before);
    EXPECT_TRUE(fs::exists(folder.path() / "here"));
}

TEST(WaitUntil, ReturnsOnceTheConditionHoldsAndFalseAfterTheLimit) {
    int looks = 0;
    EXPECT_TRUE(waitUntil([&] { return ++looks == 3; }, 10s, 1ms));
    EXPECT_EQ(looks, 3);

    looks = 0;
    const auto start = std::chrono::steady_clock::now();
    // The condition is never true: about one look per 20 ms over 100 ms, plus the final look, with
    // room left for slow machines.
    EXPECT_FALSE(waitUntil([&] { return ++looks < 0; }, 100ms, 20ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
    EXPECT_GE(looks, 2);
    EXPECT_LE(looks, 7) << "looks every 20 ms, and once more at the end";

    // A condition that comes true only after the limit is seen by the last look.
    const auto until = std::chrono::steady_clock::now() + 60ms;
    // The look at about 0 ms fails, the 100 ms sleep overruns the 50 ms limit, and the final look
    // comes after until.
    EXPECT_TRUE(waitUntil([&] { return std::chrono::steady_clock::now() >= until; }, 50ms, 100ms));
}

}  // namespace
