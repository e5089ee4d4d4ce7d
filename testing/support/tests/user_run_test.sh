#!/bin/sh
# A user runs the pcscd tests over root's build: each reports a skip with its
# reason (pcscd's namespaces and mounts need root), none fails and none is
# left unrun because a fixture's set-up could not write beside root's files.
# The tests of the servers that write while they serve, of settings only
# root may write, of screenshots and of folders given to another user, over
# root's current fixtures, pass or skip for the user.
# Then each fixture of the tree in turn is stale for the user (made from
# other inputs), and once every one is never made: each test that needs it
# is reported skipped, none fails and none is left unrun. The fixtures
# themselves are left as they are: the user's runs read copies of their
# checks (QEL_FIXTURE_CHECKS) that name stale folders of their own.
#   user_run_test.sh <build folder> <ctest> <regex of tests over current fixtures>
set -u
build=$1
ctest=$2
current_tests=$3
. "$(dirname "$0")/test_lists.sh"
needs_root_and setpriv "to run as another user"
copy_test_lists "$build"
chmod 755 "$work"
chown -R 65534:65534 "$work/run"
cd "$work/run"
setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$work/run" \
  "$ctest" -L pcscd -j 4 >"$work/out" 2>&1
status=$?
cat "$work/out"
failed=0
if [ $status -ne 0 ]; then
  echo "FAILED: the user's run exit $status"
  failed=1
fi
if grep -E '\((Failed|Not Run|Timeout|SEGFAULT|Child aborted)\)|\*\*\*Not Run' "$work/out" >/dev/null; then
  echo "FAILED: a test failed or did not run for the user"
  failed=1
fi
ran=$(grep -c 'Test *#[0-9]*: .* Passed\|Test *#[0-9]*: .* Skipped' "$work/out")
[ "$ran" -gt 0 ] || { echo "FAILED: no test ran"; failed=1; }
passed=$(grep 'Test *#[0-9]*:' "$work/out" | grep -v -E '(cardsim_images|tsa_make_test_pki|core_test_images_cleared) ' | grep -c ' Passed')
if [ "$passed" -ne 0 ]; then
  echo "FAILED: $passed pcscd tests passed for a user who cannot start pcscd"
  failed=1
fi

# Every fixture is current (this test needs each): the tests of the peers
# that write while they serve (the time-stamp and HTTP servers) pass or skip
# with their reason for the user, who may not write beside the fixtures.
(cd "$work/run" && setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$work/run" \
  "$ctest" -R "$current_tests" -j 4 --timeout 120) >"$work/out" 2>&1
status=$?
if [ $status -ne 0 ] || grep -E '\((Failed|Not Run|Timeout|SEGFAULT|Child aborted)\)|\*\*\*Not Run' "$work/out" >/dev/null; then
  grep -E 'Test +#[0-9]+:' "$work/out" | grep -v -E 'Passed|Skipped' | head -40
  echo "FAILED: with every fixture current, a test failed or did not run for the user (exit $status)"
  failed=1
else
  passed=$(grep -c 'Test *#[0-9]*: .* Passed' "$work/out")
  if [ "$passed" -lt 20 ]; then
    echo "FAILED: with every fixture current, only $passed tests passed for the user"
    failed=1
  else
    echo "ok: with every fixture current, $passed tests passed for the user and none failed"
  fi
fi

# The tests that need each fixture, by number, from the build's test list.
checks="$build/testing/fixtures"
(cd "$work/run" && "$ctest" --show-only=json-v1) >"$work/tests.json" || { echo "FAILED: no test list"; exit 1; }
readers() { # <fixtures...>: the numbers of the tests that need one of them
  python3 -I -S - "$work/tests.json" "$@" <<'PY'
import json, sys
tests = json.load(open(sys.argv[1]))["tests"]
wanted = set(sys.argv[2:])
for number, test in enumerate(tests, 1):
    props = {p["name"]: p["value"] for p in test.get("properties", [])}
    if test["name"] != "testsupport_user_run_skips" and wanted & set(props.get("FIXTURES_REQUIRED", [])):
        print(number)
PY
}
user_run() { # <checks folder> <what> <fixtures...>
  folder=$1
  what=$2
  shift 2
  numbers=$(readers "$@" | tr '\n' ',' | sed 's/,$//')
  [ -n "$numbers" ] || { echo "FAILED: no test needs $*"; failed=1; return; }
  expected=$(printf '%s\n' "$numbers" | tr ',' '\n' | wc -l)
  chmod -R a+rX "$folder"
  (cd "$work/run" && setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$work/run" QEL_FIXTURE_CHECKS="$folder" \
    "$ctest" -I "0,0,0,$numbers" -j 4 --timeout 120) >"$work/out" 2>&1
  skipped=0
  for number in $(printf '%s' "$numbers" | tr ',' ' '); do
    grep -E "Test +#$number: .*Skipped" "$work/out" >/dev/null && skipped=$((skipped + 1))
  done
  if [ "$skipped" -ne "$expected" ]; then
    grep -E 'Test +#[0-9]+:' "$work/out" | grep -v Skipped | head -40
    echo "FAILED: with $what, $skipped of the $expected tests that need it skipped for the user"
    failed=1
  elif grep -E '\((Failed|Not Run|Timeout|SEGFAULT|Child aborted)\)|\*\*\*Not Run' "$work/out" >/dev/null; then
    grep -E '\((Failed|Not Run|Timeout|SEGFAULT|Child aborted)\)|\*\*\*Not Run' "$work/out"
    echo "FAILED: with $what, a test failed or did not run for the user"
    failed=1
  else
    echo "ok: with $what, each of the $expected tests that need it skipped for the user"
  fi
}
# A check of <fixture> that names <folder> in place of the fixture's own.
check_copy() { # <fixture> <folder> <into>
  { echo "$2"; tail -n +2 "$checks/$1.check"; } >"$3/$1.check"
}
fixtures=
for check in "$checks"/*.check; do
  fixtures="$fixtures $(basename "$check" .check)"
done
for fixture in $fixtures; do
  folder="$work/stale-$fixture"
  mkdir -p "$folder"
  cp "$checks"/*.check "$folder/"
  real=$(head -n 1 "$checks/$fixture.check")
  mkdir "$folder/fixture"
  { echo "a digest of other inputs"; tail -n +2 "$real.stamp"; } >"$folder/fixture.stamp"
  check_copy "$fixture" "$folder/fixture" "$folder"
  user_run "$folder" "$fixture stale" "$fixture"
done
folder="$work/never"
mkdir -p "$folder"
for fixture in $fixtures; do
  check_copy "$fixture" "$folder/never-made-$fixture" "$folder"
done
# shellcheck disable=SC2086 # one name a word
user_run "$folder" "no fixture ever made" $fixtures
exit $failed
