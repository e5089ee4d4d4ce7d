#!/bin/sh
# own-folders.sh <program> <arguments...>: runs the program with HOME, the
# XDG folders and the ProgramData folder (QEL_PROGRAMDATA) in a temporary
# folder of its own, removed afterwards, so that it neither reads the
# settings, keys and registry of the machine or of whoever runs it nor
# writes there. Every test runs so (cmake/QelTestFolders.cmake), and each
# fuzzing run (testing/fuzz/fuzz-home.sh). A test that means to use the
# machine's own folders says so with QEL_TEST_MACHINE_FOLDERS=1 in its
# environment, and skips where they are not its own.
# ProgramData can be read by the other users a test runs programs as, as
# on a machine; the home and the runtime folder are its user's alone.
set -u
if [ -n "${QEL_TEST_MACHINE_FOLDERS-}" ]; then
  exec "$@"
fi
box=$(mktemp -d "${TMPDIR:-/tmp}/qel-own-folders.XXXXXX") || exit 1
trap 'rm -rf "$box"' EXIT
mkdir -p "$box/home" "$box/data" "$box/config" "$box/cache" "$box/state" "$box/programdata" "$box/runtime" "$box/tmp"
chmod 755 "$box" "$box/programdata"
chmod 700 "$box/home" "$box/data" "$box/config" "$box/cache" "$box/state" "$box/runtime"
# GoogleTest's temporary folder (testing::TempDir()), /tmp otherwise, where
# the files of fixed names of one run would meet another's (a user's run
# after root's could not replace them): one of its own, as open as /tmp.
chmod 1777 "$box/tmp"
status=0
HOME=$box/home XDG_DATA_HOME=$box/data XDG_CONFIG_HOME=$box/config XDG_CACHE_HOME=$box/cache \
  XDG_STATE_HOME=$box/state XDG_RUNTIME_DIR=$box/runtime QEL_PROGRAMDATA=$box/programdata TEST_TMPDIR=$box/tmp \
  "$@" || status=$?
# A program that crashed or aborted ends the same way here, for whoever
# tells a crash from a failure (ctest).
case $status in
  132 | 134 | 135 | 136 | 139)
    rm -rf "$box"
    trap - EXIT
    ulimit -c 0
    kill -s "$(kill -l $status)" $$ ;;
esac
exit $status
