#!/bin/sh
# A test fixture folder made once per build and never rewritten under the
# tests that use it:
#   fixture-once.sh <dir> [--max-days N] <input files...> -- <command...>
# The stamp <dir>.stamp beside the folder holds a digest of the input files
# (the programs and scripts that make it, one an argument) and a listing of
# the files the command made. When the digest matches, every listed file is
# still there, and the stamp is younger than N days (for fixtures with
# certificates that expire), the folder is left as it is. Otherwise
# <command...> fills a new folder, given as its last argument, which then
# takes the folder's place in one step (the two are exchanged): a test sees
# the old fixture or the new one, never none and never a part of either.
# An input that is missing fails the set-up with its name. Set-ups run at
# once (two ctest runs) wait for each other on <dir>.lock, which the
# command's processes do not hold; what a killed set-up left is removed by
# the next, or, while the killed set-up's processes still write there, once
# they have ended (by one waiting process a leftover, however many set-ups
# find it). A user who may not make the fixture uses it when it is
# current, else the set-up is skipped (exit 77) with the reason.
#   fixture-once.sh --check <dir> [--max-days N] <input files...>
# answers 0 when the fixture is current, else 77 with the reason.
#   fixture-once.sh --reader <checks dir> [<fixture>...] [-- <command...>]
# is the check a test that reads fixtures runs first: each fixture named, and
# each named in QEL_REQUIRED_FIXTURES (separated by ','), whose
# <checks dir>/<fixture>.check holds the arguments of --check one a line,
# must be current, else the test is skipped (77) with the reason (also when
# a fixture's check cannot be read); then <command...> runs in its place. QEL_FIXTURE_CHECKS replaces <checks dir>.
set -eu
if [ "${1-}" = --reader ]; then
  [ $# -ge 2 ] || { echo "usage: fixture-once.sh --reader <checks dir> [<fixture>...] [-- <command...>]" >&2; exit 2; }
  checks=${QEL_FIXTURE_CHECKS:-$2}
  shift 2
  names=
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    names="$names,$1"
    shift
  done
  [ $# -eq 0 ] || shift
  names="$names,${QEL_REQUIRED_FIXTURES-}"
  self=$0
  old_ifs=$IFS
  IFS=','
  for name in $names; do
    [ -n "$name" ] || continue
    if [ ! -f "$checks/$name.check" ] || [ ! -r "$checks/$name.check" ]; then
      echo "fixture $name has no readable check ($checks/$name.check); skipped"
      exit 77
    fi
    status=0
    (
      IFS='
'
      set -f
      # shellcheck disable=SC2046 # one argument a line
      exec sh "$self" --check $(cat "$checks/$name.check")
    ) || status=$?
    [ $status -eq 0 ] || exit $status
  done
  IFS=$old_ifs
  [ $# -eq 0 ] || exec "$@"
  exit 0
fi
usage() {
  echo "usage: fixture-once.sh <dir> [--max-days N] <inputs...> -- <command...>" >&2
  echo "       fixture-once.sh --check <dir> [--max-days N] <inputs...>" >&2
  exit 2
}
check_only=
if [ "${1-}" = --check ]; then
  check_only=1
  shift
fi
[ $# -gt 0 ] || usage
dir=$1
shift
max_days=
if [ "${1-}" = --max-days ]; then
  [ $# -ge 2 ] || usage
  max_days=$2
  shift 2
fi
# The digest of each input in turn, then one of them all.
digests=
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  if [ ! -f "$1" ] || [ ! -r "$1" ]; then
    echo "fixture-once: input $1 of $dir is missing" >&2
    exit 1
  fi
  digests="$digests$(sha256sum <"$1" | cut -d' ' -f1)
"
  shift
done
if [ -n "$check_only" ]; then
  [ $# -eq 0 ] || usage
else
  [ "${1-}" = -- ] || usage
  shift
  [ $# -gt 0 ] || usage
fi
parent=$(dirname "$dir")
wanted=$(printf '%s' "$digests" | sha256sum | cut -d' ' -f1)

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

# Why the fixture is not current, for a test that reads it.
stale_reason() {
  if [ ! -d "$dir" ]; then
    echo "never made"
  elif [ ! -f "$dir.stamp" ] || [ ! -r "$dir.stamp" ]; then
    echo "no readable stamp"
  elif [ "$(head -n 1 "$dir.stamp")" != "$wanted" ]; then
    echo "made from other inputs"
  elif [ -n "$max_days" ] && [ -n "$(find "$dir.stamp" -mtime +"$max_days")" ]; then
    echo "older than $max_days days"
  else
    echo "a file of it is missing"
  fi
}

if [ -n "$check_only" ]; then
  current && exit 0
  echo "fixture $dir is not current ($(stale_reason)); skipped"
  exit 77
fi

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
# is from one that was killed. A new folder's processes hold the lock on its
# <new>.busy as long as one of them lives: while one does, the folder is
# removed once they have ended, by a process that waits for that lock. A
# leftover that cannot be removed is left for a later set-up.
sweep() { # <folder> [<its busy lock>]
  if rm -rf "$1" 2>/dev/null; then
    [ -z "${2-}" ] || rm -f "$2"
    return
  fi
  echo "fixture-once: $1 cannot be removed yet; left for a later set-up" >&2
}
for left in "$dir".new.* "$dir".old.* "$dir".stamp.*; do
  [ -e "$left" ] || [ -L "$left" ] || continue
  case $left in
    *.busy | *.sweep)
      [ -e "${left%.*}" ] || sweep "$left"
      continue ;;
  esac
  busy="$left.busy"
  if [ -f "$busy" ] && ! flock -n "$busy" true 2>/dev/null; then
    # One waiting sweep a leftover: the one that holds <left>.sweep.
    [ -e "$left.sweep" ] && ! flock -n "$left.sweep" true 2>/dev/null && continue
    echo "fixture-once: $left is still written by a killed set-up's processes; removed once they end" >&2
    (flock -n 7 || exit 0; flock "$busy" rm -rf "$left" "$busy" "$left.sweep") 7>>"$left.sweep" 9>&- </dev/null >/dev/null 2>&1 &
    continue
  fi
  sweep "$left" "$busy"
  rm -f "$left.sweep"
done

new=$(mktemp -d "$dir.new.XXXXXX")
busy="$new.busy"
chmod "$(umask -S)" "$new"
trap 'rm -rf "$new" 2>/dev/null && rm -f "$busy"' EXIT
exec 8>"$busy"
flock 8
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
exec 8>&-
sweep "$new" "$busy"
trap - EXIT
mv "$dir.stamp.$$" "$dir.stamp"
