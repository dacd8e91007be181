/*
 * Runs a command line through /bin/sh -c in a ChildProcess that has a process group of its own,
 * with its input closed at once; a run past the limit has that whole group killed. shellQuoted
 * makes any text one shell word.
 */
#include "RunCommand.h"

namespace velmora_test {

CommandResult runCommand(const std::string& command, const CommandOptions& options) {
    ChildOptions child;
    child.folder = options.folder;
    child.environment = options.environment;
    child.unset = options.unset;
    child.errors = options.errors;
    child.ownGroup = true;  // a command that runs over is ended with all it started
    ChildProcess shell({"/bin/sh", "-c", command}, child);
    CommandResult result;
    if (!shell.started()) return result;
    shell.closeInput();
    result.status = shell.wait(options.limit);
    if (result.status == -1) shell.kill();
    result.out = shell.output();
    result.err = shell.errors();
    return result;
}

std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    // Each ' becomes '\'' (close the quotes, an escaped quote, reopen them), so it's gives
    // 'it'\''s'.
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace velmora_test
