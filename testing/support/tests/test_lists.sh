# Sourced by the tests that run ctest over the build's tests themselves.
# ctest writes its logs below the folder it runs in: such a run runs in a
# copy of the build's test lists (each test keeps the build as its working
# folder), never beside the run that started it.
#   needs_root_and <command> <what for>: skipped (77) unless root has it
#   copy_test_lists <build folder>: sets work, a temporary folder removed
#     at exit, with the copy in $work/run
needs_root_and() {
  if [ "$(id -u)" -ne 0 ] || ! command -v "$1" >/dev/null; then
    echo "needs root $2; skipped"
    exit 77
  fi
}
copy_test_lists() {
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  (cd "$1" && find . \( -name CTestTestfile.cmake -o -name '*_tests.cmake' -o -name '*_include.cmake' \) \
    -exec sh -c 'mkdir -p "$1/$(dirname "$2")" && cp "$2" "$1/$2"' sh "$work/run" {} \;)
}
