#!/bin/sh
# A test that needs a fixture but is added without the check (add_test, a
# GoogleTest discovery of its own) fails the configuration with its name;
# one added through the check configures.
#   fixture_readers_test.sh <cmake> <the tree's cmake folder>
set -u
cmake=$1
modules=$2
here=$(dirname "$0")/fixture_readers
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for case in plain gtest checked; do
  "$cmake" -S "$here" -B "$work/$case" -DCASE=$case -DQEL_CMAKE_DIR="$modules" >"$work/$case.log" 2>&1
  status=$?
  if [ $case = checked ]; then
    if [ $status -eq 0 ]; then echo "ok: $case configures"; else cat "$work/$case.log"; echo "FAILED: $case"; failed=1; fi
  elif [ $status -ne 0 ] && grep -q "needs the fixtures made\|its tests need fixtures" "$work/$case.log"; then
    echo "ok: $case is refused"
  else
    cat "$work/$case.log"
    echo "FAILED: a test that needs a fixture, added as $case, is not refused"
    failed=1
  fi
done
exit $failed
