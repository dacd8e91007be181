#!/bin/sh
# The launcher of every test process: runs "$@" (VAR=VALUE assignments, then the command, as
# for env) with a window folder of its own, a fresh XDG_RUNTIME_DIR of mode 0700, so windows
# and sound servers of other runs for the same user (a show playing, another test run) are
# never found, and removes it afterwards.
dir=$(mktemp -d "${TMPDIR:-/tmp}/velmora-test-XXXXXX") || exit 1
chmod 700 "$dir"
XDG_RUNTIME_DIR=$dir env "$@"
status=$?
rm -rf "$dir"
exit $status
