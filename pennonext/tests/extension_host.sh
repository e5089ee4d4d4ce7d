#!/bin/sh
# The C host over the built extension and client signing library, with the
# home three folders deep in a private folder (the work folder is then
# <private>/tmp), and an incomplete library in a home of its own.
# Arguments: host program, libQelPennonExt.so, libQelPennon.so, the stub
# library, FreeSans.ttf.
set -u
host=$1 extension=$2 pennon=$3 stub=$4 font=$5
root=$(mktemp -d) || exit 1
trap 'rm -rf "$root"' EXIT
home=$root/a/b/c
mkdir -p "$home" "$root/s/t/u"
ln -s "$pennon" "$home/libQelPennon.so"
ln -s "$font" "$home/FreeSans.ttf"
ln -s "$stub" "$root/s/t/u/libQelPennon.so"
# Preview files of an earlier run in the work folder.
mkdir -p "$root/tmp"
echo old >"$root/tmp/preview.txt"
echo kept >"$root/tmp/Preview_a.pdf"
"$host" "$extension" "$home/" "$root/s/t/u/" || exit 1
log=$home/qelpennonext.log
fail=0
starts=$(grep -cP '^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} \[\d+-\d+\] INFO  QelPennonExt - initialized successfully\r?$' "$log")
# Each start cuts the log to its last 2048 bytes: the last start's line is
# there.
if [ "$starts" -lt 1 ]; then echo "no start line"; fail=1; fi
if ! grep -q ' QelPades2\.\| QelCrypt2' "$log"; then echo "no line of the client signing library"; fail=1; fi
if [ ! -d "$root/tmp" ]; then echo "no work folder $root/tmp"; fail=1; fi
if [ -e "$root/tmp/preview.txt" ] || [ ! -f "$root/tmp/Preview_a.pdf" ]; then
  echo "preview clean-up:"; ls -l "$root/tmp"; fail=1
fi
if [ ! -f "$root/a/b/qelpennonext.log" ]; then echo "no log beside the home without its final /"; fail=1; fi
[ $fail = 0 ] || { echo "--- log"; cat "$log"; }
exit $fail
