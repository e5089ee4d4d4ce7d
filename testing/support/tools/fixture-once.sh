#!/bin/sh
# A test fixture folder made once per build and never rewritten under the
# tests that use it:
#   fixture-once.sh <dir> [--max-days N] <input files...> -- <command...>
# The stamp <dir>.stamp beside the folder holds a digest of the input files
# (the programs and scripts that make it). When it matches, and the stamp is
# younger than N days (for fixtures with certificates that expire), the
# folder is left as it is. Otherwise <command...> fills a new folder, given
# as its last argument, which then takes the folder's place whole: a test
# sees the old fixture or the new one, never a part of either. Set-ups run
# at once (two ctest runs) wait for each other on <dir>.lock.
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
mkdir -p "$parent"
# shellcheck disable=SC2086 # the inputs are separate words
wanted=$(cat $inputs | sha256sum | cut -d' ' -f1)
exec 9>"$dir.lock"
flock 9
current() {
  [ -d "$dir" ] && [ -f "$dir.stamp" ] && [ "$(cat "$dir.stamp")" = "$wanted" ] || return 1
  [ -z "$max_days" ] || [ -z "$(find "$dir.stamp" -mtime +"$max_days")" ]
}
if current; then
  exit 0
fi
new="$dir.new.$$"
old="$dir.old.$$"
rm -rf "$new"
mkdir "$new"
trap 'rm -rf "$new"' EXIT
"$@" "$new"
rm -f "$dir.stamp"
if [ -e "$dir" ]; then
  mv "$dir" "$old"
fi
mv "$new" "$dir"
trap - EXIT
rm -rf "$old"
printf '%s\n' "$wanted" >"$dir.stamp.$$"
mv "$dir.stamp.$$" "$dir.stamp"
