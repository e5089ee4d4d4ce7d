#!/bin/sh
# fuzz_home_test.sh <fuzz-home.sh> <program> <arguments...>: a fuzz target
# run through fuzz-home.sh stores nothing in the HOME, XDG folders and
# ProgramData of whoever runs it, and its own temporary folder is gone
# afterwards; first for a program that writes into each of them, then for
# <program> (a corpus replay whose inputs make a library store files).
set -u
wrapper=$1
shift
outside=$(mktemp -d)
trap 'rm -rf "$outside"' EXIT
failed=0
run() { # program...
  rm -rf "$outside/user"
  mkdir -p "$outside/user/.local/share" "$outside/user/.config"
  HOME=$outside/user XDG_DATA_HOME=$outside/user/.local/share XDG_CONFIG_HOME=$outside/user/.config \
    QEL_PROGRAMDATA=$outside/user/programdata "$wrapper" "$@"
}
untouched() { # what
  left=$(find "$outside/user" -mindepth 1 -not -path "$outside/user/.local" -not -path "$outside/user/.local/share" \
    -not -path "$outside/user/.config")
  if [ -n "$left" ]; then echo "FAILED: $1 wrote $left"; failed=1; else echo "ok: $1 left the user's folders alone"; fi
}

run sh -c 'for d in "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" "$QEL_PROGRAMDATA"; do
  mkdir -p "$d/qel-keys" && echo key >"$d/qel-keys/k"; done; echo "$HOME" >"$0"' "$outside/box"
untouched "a program writing into each folder"
box=$(dirname "$(cat "$outside/box")")
if [ -e "$box" ]; then echo "FAILED: $box is left"; failed=1; else echo "ok: the temporary folder is removed"; fi

run "$@" >"$outside/replay.log" 2>&1 || { echo "FAILED: $1 ended with $?"; cat "$outside/replay.log"; failed=1; }
untouched "$(basename "$1")"
exit $failed
