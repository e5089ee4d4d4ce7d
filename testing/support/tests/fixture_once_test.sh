#!/bin/sh
# fixture-once.sh: a fixture is made once, a second set-up leaves it as it
# is, a change of its inputs or a lost file replaces it whole, a reader never
# finds it missing while it is remade, set-ups run at once make it once, a
# killed set-up holds up nothing, and a user who may not make it is skipped;
# a test that reads it runs only while it is current.
set -u
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
check() { # description command...
  what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failed=1; fi
}
input="$work/input"
echo one >"$input"
# The maker counts its runs and writes two files, slowly.
cat >"$work/make" <<'MAKE'
#!/bin/sh
echo run >>"$COUNT"
echo first >"$1/a"
sleep 0.3
cat "$INPUT" >"$1/b"
MAKE
chmod +x "$work/make"
export COUNT="$work/count" INPUT="$input"
fixture="$work/fixture"
runs() { [ -f "$COUNT" ] && wc -l <"$COUNT" || echo 0; }

"$tool" "$fixture" "$input" -- "$work/make"
check "made" test "$(cat "$fixture/b")" = one
check "stamp beside it" test -s "$fixture.stamp"
touch -d '2000-01-01' "$fixture/a"
"$tool" "$fixture" "$input" -- "$work/make"
check "a second set-up leaves it untouched" test "$(runs)" -eq 1
check "its files kept" test "$(find "$fixture/a" -newermt 2001-01-01)" = ""
check "a failing maker is not run for a complete fixture" "$tool" "$fixture" "$input" -- false

echo two >"$input"
"$tool" "$fixture" "$input" -- "$work/make"
check "a changed input remakes it" test "$(cat "$fixture/b")" = two
check "remade whole" test "$(find "$fixture/a" -newermt 2001-01-01)" != ""

echo three >"$input"
before=$(runs)
"$tool" "$fixture" "$input" -- false
check "a failed set-up fails" test $? -ne 0
check "a failed set-up keeps the old fixture" test "$(cat "$fixture/b")" = two
check "no half-made folder left" test "$(ls -d "$fixture".new.* 2>/dev/null)" = ""

before=$(runs)
"$tool" "$fixture" "$input" -- "$work/make" & first=$!
"$tool" "$fixture" "$input" -- "$work/make" & second=$!
wait $first; a=$?
wait $second; b=$?
check "set-ups at once both succeed" test $a -eq 0 -a $b -eq 0
check "set-ups at once make it once" test "$(runs)" -eq $((before + 1))
check "set-ups at once leave it whole" test "$(cat "$fixture/b")" = three

touch -d '30 days ago' "$fixture.stamp"
before=$(runs)
"$tool" "$fixture" --max-days 20 "$input" -- "$work/make"
check "an old fixture with a lifetime is remade" test "$(runs)" -eq $((before + 1))
rm "$fixture/a"
before=$(runs)
"$tool" "$fixture" "$input" -- "$work/make"
check "a fixture that lost a file is remade" test "$(runs)" -eq $((before + 1))
check "the lost file is back" test -f "$fixture/a"

# A reader looks for the fixture's file while it is remade 200 times.
cat >"$work/quick" <<'MAKE'
#!/bin/sh
cat "$INPUT" >"$1/b"
MAKE
chmod +x "$work/quick"
: >"$work/missing"
(
  while [ ! -e "$work/done" ]; do
    [ -f "$fixture/b" ] || echo missing >>"$work/missing"
  done
) & reader=$!
i=0
while [ $i -lt 200 ]; do
  echo "round $i" >"$input"
  "$tool" "$fixture" "$input" -- "$work/quick" || break
  i=$((i + 1))
done
touch "$work/done"
wait $reader
check "remade 200 times" test $i -eq 200
check "a reader never finds it missing while it is remade" test ! -s "$work/missing"

# A set-up killed while its maker runs: the maker's own child lives on and
# keeps writing in the new folder until it is told to stop.
cat >"$work/slow" <<'MAKE'
#!/bin/sh
echo partial >"$1/b"
mkdir "$1/out"
(
  i=0
  while [ ! -e "$STOP" ]; do
    i=$((i + 1))
    : >"$1/out/$i" 2>/dev/null || break
  done
) &
echo $! >"$PIDS"
wait
MAKE
chmod +x "$work/slow"
export PIDS="$work/pids" STOP="$work/stop"
echo four >"$input"
"$tool" "$fixture" "$input" -- "$work/slow" & setup=$!
n=0
while [ ! -s "$PIDS" ] && [ $n -lt 100 ]; do sleep 0.1; n=$((n + 1)); done
kill -9 $setup
wait $setup 2>/dev/null
timeout 20 "$tool" "$fixture" "$input" -- "$work/quick"
check "the next set-up after a killed one runs at once" test $? -eq 0
check "and makes the fixture" test "$(cat "$fixture/b")" = four
# Each later set-up finds the leftover still written: one process waits to
# remove it, however many set-ups found it.
for round in 1 2 3; do
  echo "four $round" >"$input"
  timeout 20 "$tool" "$fixture" "$input" -- "$work/quick" 2>/dev/null
done
echo four >"$input"
timeout 20 "$tool" "$fixture" "$input" -- "$work/quick" 2>/dev/null
sleep 0.5
waiting=$(ps -eo args= | grep -c "^flock $fixture\.new\.")
check "one waiting sweep a leftover, after four set-ups" test "$waiting" -eq 1
touch "$STOP"
n=0
while kill -0 "$(cat "$PIDS")" 2>/dev/null && [ $n -lt 100 ]; do sleep 0.1; n=$((n + 1)); done
n=0
while [ -n "$(ls -d "$fixture".new.* "$fixture".old.* "$fixture".stamp.* 2>/dev/null)" ] && [ $n -lt 100 ]; do
  sleep 0.1
  n=$((n + 1))
done
check "what the killed set-up left is gone once its child ends" \
  test "$(ls -d "$fixture".new.* "$fixture".old.* "$fixture".stamp.* 2>/dev/null)" = ""
rm -f "$STOP"

# Inputs are read one an argument: a path with a space is one input, and a
# missing input fails the set-up with its name.
spaced="$work/an input"
echo six >"$spaced"
"$tool" "$fixture" "$input" "$spaced" -- "$work/quick"
check "an input with a space in its path is used" test $? -eq 0
before=$(runs)
echo seven >"$spaced"
"$tool" "$fixture" "$input" "$spaced" -- "$work/make"
check "a change of an input with a space in its path remakes the fixture" test "$(runs)" -eq $((before + 1))
"$tool" "$fixture" "$input" "$work/no such input" -- "$work/make" 2>"$work/missing.err"
check "a missing input fails the set-up" test $? -eq 1
check "with its name" grep -q "input $work/no such input of" "$work/missing.err"
"$tool" --check "$fixture" "$input" "$spaced"
check "a reader's check finds a current fixture" test $? -eq 0
echo eight >"$spaced"
reason=$("$tool" --check "$fixture" "$input" "$spaced")
check "a reader's check skips over a fixture of other inputs" test $? -eq 77
check "with the reason" test "$reason" = "fixture $fixture is not current (made from other inputs); skipped"
touch -d '30 days ago' "$fixture.stamp"
echo seven >"$spaced"
reason=$("$tool" --check "$fixture" --max-days 20 "$input" "$spaced")
check "a reader's check skips over an old fixture with a lifetime" test "$reason" = "fixture $fixture is not current (older than 20 days); skipped"
reason=$("$tool" --check "$work/never" "$input")
check "a reader's check skips over a fixture never made" test "$reason" = "fixture $work/never is not current (never made); skipped"
# A reader's check of the fixtures it needs, from their checks' files (one
# argument a line): the command runs only when each is current.
touch "$fixture.stamp"
mkdir "$work/checks"
printf '%s\n' "$fixture" --max-days 20 "$input" "$spaced" >"$work/checks/made.check"
printf '%s\n' "$work/never" "$input" >"$work/checks/unmade.check"
"$tool" --reader "$work/checks" made -- sh -c 'echo ran >"$1"' sh "$work/ran"
check "a reader whose fixture is current runs" test "$(cat "$work/ran" 2>/dev/null)" = ran
rm -f "$work/ran"
reason=$(QEL_REQUIRED_FIXTURES=made,unmade "$tool" --reader "$work/checks" -- sh -c 'echo ran >"$1"' sh "$work/ran")
check "a reader with a fixture never made is skipped" test $? -eq 77
check "with the reason" test "$reason" = "fixture $work/never is not current (never made); skipped"
check "and its command does not run" test ! -e "$work/ran"
mkdir "$work/other"
printf '%s\n' "$fixture" "$input" "$spaced" >"$work/other/made.check"
touch -d '30 days ago' "$fixture.stamp"
QEL_FIXTURE_CHECKS="$work/other" "$tool" --reader "$work/checks" made -- true
check "the checks' folder is replaced by QEL_FIXTURE_CHECKS" test $? -eq 0
"$tool" --reader "$work/checks" made -- true >/dev/null
check "a reader of a fixture older than its lifetime is skipped" test $? -eq 77
rm -f "$work/ran"
reason=$("$tool" --reader "$work/checks" nowhere -- sh -c 'echo ran >"$1"' sh "$work/ran")
check "a reader of a fixture without a check is skipped" test $? -eq 77
check "with the reason" test "$reason" = "fixture nowhere has no readable check ($work/checks/nowhere.check); skipped"
check "and its command does not run" test ! -e "$work/ran"
echo four >"$input"
"$tool" "$fixture" "$input" -- "$work/quick"

# A user who may not write beside the fixture uses it when it is current
# and is skipped otherwise.
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  chmod 755 "$work"
  chmod 644 "$input"
  as_user() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
  as_user "$tool" "$fixture" "$input" -- "$work/quick"
  check "a user uses a current fixture" test $? -eq 0
  echo five >"$input"
  as_user "$tool" "$fixture" "$input" -- "$work/quick" 2>"$work/user.err"
  check "a user who may not remake it is skipped" test $? -eq 77
  check "with the reason" grep -q "cannot be made" "$work/user.err"
  check "and the fixture is left as it was" test "$(cat "$fixture/b")" = four
  # A check the user cannot read: skipped, its command not run.
  echo four >"$input"
  chmod 755 "$work/checks"
  chmod 644 "$work/checks/made.check"
  touch "$fixture.stamp"
  printf '%s\n' "$fixture" "$input" >"$work/checks/made.check"
  printf '%s\n' "$fixture" "$input" >"$work/checks/hidden.check"
  chmod 600 "$work/checks/hidden.check"
  chmod 777 "$work"
  as_user "$tool" --reader "$work/checks" made -- true
  check "a user's reader of a current fixture runs" test $? -eq 0
  reason=$(as_user "$tool" --reader "$work/checks" made hidden -- sh -c 'echo ran >"$1"' sh "$work/ran")
  check "a user's reader of a fixture whose check cannot be read is skipped" test $? -eq 77
  check "with the reason" test "$reason" = "fixture hidden has no readable check ($work/checks/hidden.check); skipped"
  check "and its command does not run" test ! -e "$work/ran"
  chmod 755 "$work"
fi
exit $failed
