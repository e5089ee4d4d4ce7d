#!/bin/sh
# A test fixture folder made once per build and never rewritten under the
# tests that use it:
#   fixture-once.sh <dir> [--max-days N] <input files...> -- <command...>
# The stamp <dir>.stamp beside the folder holds a digest of the input files
# (the programs and scripts that make it) and a listing of the files the
# command made. When the digest matches, every listed file is still there,
# and the stamp is younger than N days (for fixtures with certificates that
# expire), the folder is left as it is. Otherwise <command...> fills a new
# folder, given as its last argument, which then takes the folder's place in
# one step (the two are exchanged): a test sees the old fixture or the new
# one, never none and never a part of either. Set-ups run at once (two
# ctest runs) wait for each other on <dir>.lock, which the command's
# processes do not hold; what a killed set-up left is removed by the next.
# A user who may not make the fixture uses it when it is current, else the
# set-up is skipped (exit 77) with the reason.
set -eu
dir=$1
shift
max_days=
if [ "${1-}" = --max-days ]; then
  max_days=$2
  shift 2
fi
inputs=
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  inputs="$inputs $1"
  shift
done
[ "${1-}" = -- ] || { echo "usage: fixture-once.sh <dir> [--max-days N] <inputs...> -- <command...>" >&2; exit 2; }
shift
parent=$(dirname "$dir")
# shellcheck disable=SC2086 # the inputs are separate words
wanted=$(cat $inputs | sha256sum | cut -d' ' -f1)

current() {
  [ -d "$dir" ] && [ -f "$dir.stamp" ] && [ -r "$dir.stamp" ] || return 1
  [ "$(head -n 1 "$dir.stamp")" = "$wanted" ] || return 1
  [ -z "$max_days" ] || [ -z "$(find "$dir.stamp" -mtime +"$max_days")" ] || return 1
  tail -n +2 "$dir.stamp" | while IFS=' ' read -r kind path; do
    case $kind in
      d) [ -d "$dir/$path" ] || return 1 ;;
      *) [ -e "$dir/$path" ] || [ -L "$dir/$path" ] || return 1 ;;
    esac
  done
}

# The files of a made fixture: "d <path>" for a folder, "f <path>" else.
listing() {
  (cd "$1" && find . -mindepth 1 \( -type d -printf 'd %P\n' \) -o -printf 'f %P\n' | LC_ALL=C sort)
}

# Exchanges two folders in one step; fails where the file system cannot.
exchange() {
  python3 -I -S - "$1" "$2" <<'PY'
import ctypes, os, sys
libc = ctypes.CDLL(None, use_errno=True)
AT_FDCWD, RENAME_EXCHANGE = -100, 2
if libc.renameat2(AT_FDCWD, os.fsencode(sys.argv[1]), AT_FDCWD, os.fsencode(sys.argv[2]), RENAME_EXCHANGE) != 0:
    sys.exit(1)
PY
}

skip() {
  echo "fixture-once: $dir cannot be made by $(id -un) ($1); skipped" >&2
  exit 77
}

if ! mkdir -p "$parent" 2>/dev/null || ! (: >>"$dir.lock") 2>/dev/null; then
  if current; then
    exit 0
  fi
  skip "no write access to $dir.lock"
fi
exec 9>>"$dir.lock"
flock 9
if current; then
  exit 0
fi

# Under the lock no other set-up runs: what a set-up left beside the folder
# is from one that was killed.
for left in "$dir".new.* "$dir".old.* "$dir".stamp.*; do
  [ -e "$left" ] || [ -L "$left" ] || continue
  rm -rf "$left"
done

new="$dir.new.$$"
rm -rf "$new"
mkdir "$new"
trap 'rm -rf "$new"' EXIT
"$@" "$new" 9>&-
{ printf '%s\n' "$wanted"; listing "$new"; } >"$dir.stamp.$$"
rm -f "$dir.stamp"
if [ -d "$dir" ] && [ ! -L "$dir" ]; then
  if ! exchange "$new" "$dir"; then
    # A file system without the exchange: the folder is missing for a moment.
    mv "$dir" "$dir.old.$$"
    mv "$new" "$dir"
    new="$dir.old.$$"
  fi
else
  rm -rf "$dir"
  mv "$new" "$dir"
fi
rm -rf "$new"
trap - EXIT
mv "$dir.stamp.$$" "$dir.stamp"
