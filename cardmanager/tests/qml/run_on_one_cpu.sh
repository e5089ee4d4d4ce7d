#!/bin/sh
# Runs COPIES copies of a QML test program at once, all pinned to one CPU
# (the first this process may use), ROUNDS times; passes when every copy of
# every round passes. A case that waits must wait for what the program does,
# not for a machine that has time to spare.
# Usage: run_on_one_cpu.sh COPIES ROUNDS PROGRAM ARGS...
set -u
copies=$1
rounds=$2
shift 2
cpu=$(taskset -pc $$ | sed 's/.*: *//; s/[-,].*//')
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
round=1
while [ "$round" -le "$rounds" ]; do
    pids=""
    copy=1
    while [ "$copy" -le "$copies" ]; do
        taskset -c "$cpu" "$@" > "$work/$round-$copy.log" 2>&1 &
        pids="$pids $!"
        copy=$((copy + 1))
    done
    copy=1
    for pid in $pids; do
        if ! wait "$pid"; then
            echo "round $round, copy $copy failed:"
            grep -A4 "^FAIL" "$work/$round-$copy.log"
            failed=1
        fi
        copy=$((copy + 1))
    done
    round=$((round + 1))
done
[ "$failed" -eq 0 ] && echo "$((copies * rounds)) passed, 0 failed"
exit "$failed"
