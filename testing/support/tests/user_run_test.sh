#!/bin/sh
# A user runs the pcscd tests over root's build: each reports a skip with its
# reason (pcscd's namespaces and mounts need root), none fails and none is
# left unrun because a fixture's set-up could not write beside root's files.
#   user_run_test.sh <build folder> <ctest>
set -u
build=$1
ctest=$2
if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null; then
  echo "needs root to run as another user; skipped"
  exit 77
fi
# ctest writes its log below the folder it runs in: the user runs in a copy
# of the build's test lists (each test keeps root's build as its working
# folder).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && find . \( -name CTestTestfile.cmake -o -name '*_tests.cmake' -o -name '*_include.cmake' \) \
  -exec sh -c 'mkdir -p "$1/$(dirname "$2")" && cp "$2" "$1/$2"' sh "$work/run" {} \;)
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
exit $failed
